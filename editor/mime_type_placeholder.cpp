#include "editor/mime_type_placeholder.h"

#include <string_view>

namespace zelvane {

std::string mimeTypeForPath(const char* path) {
    std::string_view text = path != nullptr ? path : "";
    text = text.substr(0, text.find_first_of("?#"));
    const std::size_t cut = text.find_last_of("./");
    std::string extension(cut == std::string_view::npos ? text : text.substr(cut + 1));
    if (extension.empty()) return "text/html;charset=utf-8";
    for (char& c : extension) c = static_cast<char>(c | 0x20);
    if (extension == "html" || extension == "htm") return "text/html;charset=utf-8";
    if (extension == "js" || extension == "mjs") return "text/javascript;charset=utf-8";
    if (extension == "css") return "text/css;charset=utf-8";
    if (extension == "json") return "application/json";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "png") return "image/png";
    return "application/octet-stream";
}

} // namespace zelvane
