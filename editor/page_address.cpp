#include "editor/page_address.h"

#include <algorithm>
#include <filesystem>

namespace zelvane {

namespace {

bool isSchemeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

constexpr std::string_view kFileScheme = "file:";

} // namespace

bool hasUriScheme(std::string_view text) {
    const std::size_t end = static_cast<std::size_t>(
        std::find_if_not(text.begin(), text.end(), isSchemeCharacter) - text.begin());
    return end > 0 && end < text.size() && text[end] == ':';
}

std::string startTextOf(std::string_view uri) {
    std::string text(uri);
    if (!hasUriScheme(text) && (text.empty() || text.front() != '/')) text.insert(0, 1, '/');
    return text;
}

std::optional<DirectoryRoute> directoryRouteOf(std::string_view text) {
    if (!text.starts_with(kFileScheme)) return std::nullopt;
    std::string_view rest = text.substr(kFileScheme.size());
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
    const std::size_t lastSlash = rest.rfind('/');
    DirectoryRoute route;
    if (lastSlash == std::string_view::npos) {
        route.startPath = rest;
    } else {
        route.directory = rest.substr(0, lastSlash);
        route.startPath = rest.substr(lastSlash);
    }
    constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::replace(route.directory.begin(), route.directory.end(), '/', separator);
    return route;
}

} // namespace zelvane
