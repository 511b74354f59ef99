#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelvane {

// One file of the editor page as the library carries it: the path it is
// requested by and its exact bytes, in static read-only memory for the
// library's lifetime.
struct PageResource {
    std::string_view path;
    std::span<const std::uint8_t> bytes;
};

// The page and its two scripts, in the order requests are matched against
// them. The build generates the definition from the files in editor/html/.
extern const std::array<PageResource, 3> pageResources;

// The path the editor opens at.
inline constexpr std::string_view kPagePath = "/index.html";

// The resource a request path asks for: the first whose path is followed in
// the request by its end, a query ('?') or a fragment ('#'); matched byte for
// byte, case and all. Null for no match or a null path.
const PageResource* findPageResource(const char* path);

// The MIME type served for a request path, decided by the extension of its
// last segment (a segment without a dot is its own extension), ignoring the
// query and fragment and ASCII case: "type/subtype", with ";charset=utf-8"
// for text types. Unknown extensions give "application/octet-stream", an
// empty one (a directory, or no path) the page's "text/html;charset=utf-8".
// Never fails; safe from any thread, the table being built at the first call.
std::string mimeTypeForPath(const char* path);

} // namespace zelvane
