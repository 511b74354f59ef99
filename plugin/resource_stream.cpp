#include "plugin/resource_stream.h"

#include <cstdint>
#include <limits>

namespace zelvane {

ResourceStream::ResourceStream(webview_gui::WebviewGui::Resource& target)
    : stream{.ctx = this, .write = appendToResource}, resource(&target) {}

std::int64_t appendToResource(const clap_ostream* stream, const void* buffer, std::uint64_t size) noexcept {
    if (stream == nullptr || stream->ctx == nullptr) return -1;
    if (size == 0) return 0;
    // The count must fit the result.
    if (buffer == nullptr || size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return -1;
    auto& bytes = static_cast<ResourceStream*>(stream->ctx)->resource->bytes;
    const auto* first = static_cast<const std::uint8_t*>(buffer);
    try {
        bytes.insert(bytes.end(), first, first + size);
    } catch (...) {
        return -1;
    }
    return static_cast<std::int64_t>(size);
}

} // namespace zelvane
