#include "params/typed_array.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zelvane {

namespace {

template <std::size_t Size>
using UnsignedOfSize =
    std::conditional_t<Size == 1, std::uint8_t,
                       std::conditional_t<Size == 2, std::uint16_t,
                                          std::conditional_t<Size == 4, std::uint32_t, std::uint64_t>>>;

template <typename Unsigned>
Unsigned swapBytes(Unsigned value) {
    Unsigned swapped = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        swapped = static_cast<Unsigned>((swapped << 8) | (value & 0xFF));
        value = static_cast<Unsigned>(value >> 8);
    }
    return swapped;
}

template <typename Element, bool littleEndian>
void convertTypedElements(const std::uint8_t* bytes, float* floats, std::size_t count) {
    using Bits = UnsignedOfSize<sizeof(Element)>;
    constexpr bool swap = littleEndian != (std::endian::native == std::endian::little);
    for (std::size_t i = 0; i < count; ++i) {
        Bits bits;
        std::memcpy(&bits, bytes + i * sizeof(Element), sizeof(Element));
        if constexpr (swap && sizeof(Element) > 1) bits = swapBytes(bits);
        floats[i] = static_cast<float>(std::bit_cast<Element>(bits));
    }
}

template <typename Element>
void convertInOrder(bool littleEndian, const std::uint8_t* bytes, float* floats, std::size_t count) {
    if (littleEndian)
        convertTypedElements<Element, true>(bytes, floats, count);
    else
        convertTypedElements<Element, false>(bytes, floats, count);
}

} // namespace

std::size_t readTypedArray(const CborItem& item, float* floats, std::size_t count) {
    if (item.kind != CborKind::byteString || item.content == nullptr) return 0;
    const unsigned tag = item.typedArrayTag;
    const bool littleEndian = (tag & 4u) != 0;
    const std::uint64_t present =
        std::min<std::uint64_t>(item.arg, static_cast<std::uint64_t>(item.end - item.content));
    const auto convert = [&](auto element) {
        using Element = decltype(element);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, present / sizeof(Element)));
        convertInOrder<Element>(littleEndian, item.content, floats, n);
        return n;
    };
    // The tag with its byte-order bit cleared names the element type (RFC 8746).
    switch (tag & 0xFBu) {
    case 64:
        return convert(std::uint8_t{});
    case 65:
        return convert(std::uint16_t{});
    case 66:
        return convert(std::uint32_t{});
    case 67:
        return convert(std::uint64_t{});
    case 72:
        return convert(std::int8_t{});
    case 73:
        return convert(std::int16_t{});
    case 74:
        return convert(std::int32_t{});
    case 75:
        return convert(std::int64_t{});
    case 81:
        return convert(float{});
    case 82:
        return convert(double{});
    default:
        return 0; // float16, float128 and untagged strings have no conversion
    }
}

} // namespace zelvane
