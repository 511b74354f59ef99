#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zelvane {

// Copies a name into one of the ABI's fixed text fields: cut to fit and the
// rest of the field zeroed, so a host always reads a terminated string.
template <std::size_t Size>
void copyName(char (&target)[Size], std::string_view name) {
    std::memset(target, 0, Size);
    std::memcpy(target, name.data(), std::min(name.size(), Size - 1));
}

} // namespace zelvane
