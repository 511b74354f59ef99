#include "plugin/state_streams.h"

#include <algorithm>

namespace zelvane {

namespace {

// The first request; later ones ask for as much as has been read so far.
constexpr std::size_t kFirstReadBytes = 1024;

} // namespace

bool writeWholeStream(const clap_ostream& stream, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::size_t offered = bytes.size() - written;
        const std::int64_t taken = stream.write(&stream, bytes.data() + written, offered);
        if (taken < 1 || static_cast<std::uint64_t>(taken) > offered) return false;
        written += static_cast<std::size_t>(taken);
    }
    return true;
}

bool readWholeStream(const clap_istream& stream, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::size_t total = 0;
    std::size_t request = kFirstReadBytes;
    for (;;) {
        // One byte past the bound is room enough to see that a document is too long.
        const std::size_t size = std::min(total + request, kMaxStateBytes + 1);
        if (size <= total) break;
        bytes.resize(size);
        const std::int64_t got = stream.read(&stream, bytes.data() + total, size - total);
        if (got < 0 || static_cast<std::uint64_t>(got) > size - total) break;
        if (got == 0) {
            bytes.resize(total);
            return true;
        }
        total += static_cast<std::size_t>(got);
        request = bytes.size();
    }
    bytes.clear();
    return false;
}

} // namespace zelvane
