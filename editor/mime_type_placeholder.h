#pragma once

#include <string>

namespace zelvane {

// The MIME type served for a request path: "type/subtype", with
// ";charset=utf-8" for text, decided by the extension of the last segment
// (ignoring a query, a fragment and ASCII case); "application/octet-stream"
// for an extension it does not know, "text/html;charset=utf-8" for none.
// Stands in for the full extension table of the page resources until both
// are built together; knows only the page's own file kinds.
std::string mimeTypeForPath(const char* path);

} // namespace zelvane
