#pragma once

#include <cstddef>

#include "params/cbor_reader.h"

namespace zelvane {

// Converts the elements of an RFC 8746 typed array (a definite byte string
// under an integer or float typed-array tag, either byte order) into
// floats[0..), at most `count` of them and only those whose bytes are in the
// buffer. Returns how many were converted; later positions keep their values.
// Float16 and float128 elements, and any other item, convert nothing.
std::size_t readTypedArray(const CborItem& item, float* floats, std::size_t count);

// Sizes `floats` (std::vector<float>, BumpVector<float>, ...) to the typed
// array's element count, which never exceeds what the bytes present can fill,
// then converts into it. New places hold 0 where nothing is converted.
template <class FloatVector>
std::size_t readTypedArrayInto(const CborItem& item, FloatVector& floats) {
    floats.resize(static_cast<std::size_t>(CborItem::typedArrayCount(item)));
    return readTypedArray(item, floats.data(), floats.size());
}

} // namespace zelvane
