#include "render/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace zelvane {

namespace {

// The length of the well-formed UTF-8 character at the start of `text`
// (no overlong forms, surrogates or code points past U+10FFFF) and its code
// point; length 0 where none starts.
struct Character {
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
};

Character characterAt(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        codePoint = codePoint << 6 | (byte(i) & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < smallest || surrogate || codePoint > 0x10FFFF) return {};
    return {length, codePoint};
}

bool isControl(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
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
        const Character character = characterAt(text);
        const std::size_t length = character.length == 0 ? 1 : character.length;
        const std::string_view bytes = text.substr(0, length);
        if (character.length == 0 || isControl(character.codePoint)) {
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
    std::size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)) + "... (" + std::to_string(name.size()) + " bytes)";
}

} // namespace zelvane
