#pragma once

#if defined(__ELF__)

#include <string>

namespace zelvane {

// Why the ELF file open at `descriptor` cannot be loaded whole: its program
// headers' file ranges or its section header table reach past its end, as
// in a copy cut short, which the loader maps and then dies of (SIGBUS) when
// it reads past the end. Empty when it holds what its headers say, and for
// a file that is no ELF file of this machine at all, which dlopen refuses
// itself.
std::string elfFileShortfall(int descriptor);

} // namespace zelvane

#endif
