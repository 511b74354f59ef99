#include "vst3/utf16.h"

#include <cstdint>

namespace zelvane::vst3 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at `text`, advancing it past the bytes read.
char32_t nextCodePoint(const unsigned char*& text) {
    const unsigned char lead = *text++;
    if (lead < 0x80) return lead;
    int extra;
    char32_t point;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        point = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        if ((*text & 0xC0) != 0x80) return kReplacement; // also stops at the NUL
        point = (point << 6) | (*text++ & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
        return kReplacement;
    return point;
}

void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

} // namespace

void utf8ToUtf16(const char* text, char16* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    std::size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*in != 0) {
        const char32_t point = nextCodePoint(in);
        const std::size_t units = point >= 0x10000 ? 2 : 1;
        if (length + units >= capacity) break;
        if (units == 2) {
            out[length++] = static_cast<char16>(0xD800 + ((point - 0x10000) >> 10));
            out[length++] = static_cast<char16>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out[length++] = static_cast<char16>(point);
        }
    }
    out[length] = 0;
}

std::string utf16ToUtf8(const char16* text, std::size_t maxUnits) {
    std::string out;
    if (text == nullptr) return out;
    for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < maxUnits && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace zelvane::vst3
