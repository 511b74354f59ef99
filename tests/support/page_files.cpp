#include "tests/support/page_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zelvane::test {

std::vector<std::uint8_t> pageFileBytes(const std::string& name) {
    const std::string path = std::string(ZELVANE_PAGE_DIR) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace zelvane::test
