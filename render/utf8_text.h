#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelvane {

// The well-formed UTF-8 character at the start of a text (no overlong
// forms, surrogates or code points past U+10FFFF): its length in bytes and
// its code point; length 0 where none starts.
struct Utf8Character {
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
};
Utf8Character characterAt(std::string_view text);

// The length to cut `text` to for at most `longest` bytes without splitting
// a character: `longest` itself unless a well-formed character runs across
// it, then that character's start. A character is at most 4 bytes, so the
// cut moves back 3 at most, whatever bytes lie before it.
std::size_t characterCut(std::string_view text, std::size_t longest);

} // namespace zelvane
