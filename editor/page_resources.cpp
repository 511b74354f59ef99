#include "editor/page_resources.h"

#include "editor/mime_type_table.h"

#include <cstring>
#include <unordered_map>

namespace zelvane {
namespace {

using MimeTypeTable = std::unordered_map<std::string_view, const MimeTypeRow*>;

const MimeTypeTable& mimeTypeTable() {
    static const MimeTypeTable table = [] {
        MimeTypeTable rows;
        rows.reserve(mimeTypeRows().size());
        for (const MimeTypeRow& row : mimeTypeRows()) rows.emplace(row.extension, &row);
        return rows;
    }();
    return table;
}

// The extension of the last segment before any query or fragment.
std::string_view extensionOf(std::string_view path) {
    const std::string_view beforeQuery = path.substr(0, path.find_first_of("?#"));
    const std::size_t separator = beforeQuery.find_last_of("./");
    return separator == std::string_view::npos ? beforeQuery : beforeQuery.substr(separator + 1);
}

// Sets bit 0x20 of every byte: ASCII capitals become lower case, while
// digits, '-', '+' and '.' already carry it.
std::string foldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = static_cast<char>(static_cast<unsigned char>(c) | 0x20);
    return folded;
}

} // namespace

const PageResource* findPageResource(const char* path) {
    if (path == nullptr) return nullptr;
    const std::size_t length = std::strlen(path);
    for (const PageResource& resource : pageResources) {
        const std::size_t prefix = resource.path.size();
        if (length < prefix || std::memcmp(path, resource.path.data(), prefix) != 0) continue;
        const char next = path[prefix];
        if (next == '\0' || next == '?' || next == '#') return &resource;
    }
    return nullptr;
}

std::string mimeTypeForPath(const char* path) {
    const MimeTypeTable& table = mimeTypeTable();
    const std::string_view extension = extensionOf(path == nullptr ? "" : path);
    if (extension.empty()) return "text/html;charset=utf-8";
    const auto row = table.find(foldCase(extension));
    if (row == table.end()) return "application/octet-stream";
    std::string type;
    type.append(row->second->type).append("/").append(row->second->subtype);
    if (row->second->type == "text") type.append(";charset=utf-8");
    return type;
}

} // namespace zelvane
