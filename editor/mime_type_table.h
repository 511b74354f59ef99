#pragma once

#include <span>
#include <string_view>

namespace zelvane {

// One row of the MIME table: a lower-case file extension and its media type.
struct MimeTypeRow {
    std::string_view extension;
    std::string_view type;
    std::string_view subtype;
};

// The fixed rows the page server knows, sorted by extension, each extension
// once. Static data; never changes.
std::span<const MimeTypeRow> mimeTypeRows();

} // namespace zelvane
