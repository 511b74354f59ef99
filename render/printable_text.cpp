#include "render/printable_text.h"

#include "render/utf8_text.h"

#include <cstdint>
#include <cstdio>

namespace zelvane {

namespace {

bool isControl(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// A terminal that follows them reorders the rest of the line, so a name
// could show as something else.
bool isBidirectionalControl(std::uint32_t codePoint) {
    return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

std::string escapedBytes(std::string_view bytes) {
    std::string escaped;
    for (const char byte : bytes) {
        char text[5];
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(byte));
        escaped += text;
    }
    return escaped;
}

} // namespace

std::string escapedControls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const Utf8Character character = characterAt(text);
        const std::size_t length = character.length == 0 ? 1 : character.length;
        const std::string_view bytes = text.substr(0, length);
        if (character.length == 0 || isControl(character.codePoint) ||
            isBidirectionalControl(character.codePoint)) {
            shown += escapedBytes(bytes);
        } else {
            shown += bytes;
        }
        text.remove_prefix(length);
    }
    return shown;
}

std::string cutName(std::string_view name, std::size_t longest) {
    if (name.size() <= longest) return std::string(name);
    return std::string(name.substr(0, characterCut(name, longest))) + "... (" + std::to_string(name.size()) +
           " bytes)";
}

} // namespace zelvane
