#include "render/utf8_text.h"

namespace zelvane {

namespace {

// The most bytes one UTF-8 character takes.
constexpr std::size_t kLongestCharacter = 4;

} // namespace

Utf8Character characterAt(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty()) return {};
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
        length = kLongestCharacter, codePoint = lead & 0x07u, smallest = 0x10000;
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

std::size_t characterCut(std::string_view text, std::size_t longest) {
    if (text.size() <= longest) return text.size();
    for (std::size_t back = 1; back < kLongestCharacter && back <= longest; ++back) {
        if (characterAt(text.substr(longest - back)).length > back) return longest - back;
    }
    return longest;
}

} // namespace zelvane
