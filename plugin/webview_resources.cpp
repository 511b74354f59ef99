#include "plugin/webview_resources.h"

#include "editor/page_resources.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zelvane {
namespace {

// strncpy into a caller's buffer: a shorter text is padded with NULs up to
// the capacity, a longer one is cut without a terminator.
void copyText(std::string_view text, char* buffer, std::uint32_t capacity) {
    if (buffer == nullptr) return;
    const std::size_t copied = std::min<std::size_t>(text.size(), capacity);
    std::memcpy(buffer, text.data(), copied);
    std::memset(buffer + copied, 0, capacity - copied);
}

} // namespace

std::int32_t getPageUri(char* buffer, std::uint32_t capacity) noexcept {
    copyText(kPagePath, buffer, capacity);
    return static_cast<std::int32_t>(kPagePath.size() + 1);
}

bool getPageResource(const char* path, char* mime, std::uint32_t mimeCapacity,
                     const clap_ostream* stream) noexcept {
    try {
        copyText(mimeTypeForPath(path), mime, mimeCapacity);
    } catch (...) {
        return false;
    }
    const PageResource* resource = findPageResource(path);
    if (resource == nullptr || stream == nullptr || stream->write == nullptr) return false;
    const std::span<const std::uint8_t> bytes = resource->bytes;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::int64_t taken = stream->write(stream, bytes.data() + offset, bytes.size() - offset);
        if (taken <= 0) return false;
        // A stream claiming more than it was offered has taken all of it.
        offset += std::min<std::uint64_t>(static_cast<std::uint64_t>(taken), bytes.size() - offset);
    }
    return true;
}

} // namespace zelvane
