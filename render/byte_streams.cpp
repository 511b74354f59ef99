#include "render/byte_streams.h"

#include <algorithm>
#include <cstring>

namespace zelvane {

ByteOutputStream::ByteOutputStream() {
    stream_ = clap_ostream{
        .ctx = this,
        .write = [](const clap_ostream* stream, const void* buffer, std::uint64_t size) -> std::int64_t {
            auto* self = static_cast<ByteOutputStream*>(stream->ctx);
            const auto* source = static_cast<const std::uint8_t*>(buffer);
            try {
                self->bytes.insert(self->bytes.end(), source, source + size);
            } catch (...) {
                return -1;
            }
            return static_cast<std::int64_t>(size);
        },
    };
}

ByteInputStream::ByteInputStream(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {
    stream_ = clap_istream{
        .ctx = this,
        .read = [](const clap_istream* stream, void* buffer, std::uint64_t size) -> std::int64_t {
            auto* self = static_cast<ByteInputStream*>(stream->ctx);
            const std::size_t count = static_cast<std::size_t>(
                std::min<std::uint64_t>(size, self->bytes_.size() - self->position_));
            if (count > 0) std::memcpy(buffer, self->bytes_.data() + self->position_, count);
            self->position_ += count;
            return static_cast<std::int64_t>(count);
        },
    };
}

} // namespace zelvane
