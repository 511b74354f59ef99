#include "tests/support/clap_streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zelvane::test {

OutputStream::OutputStream(std::size_t maxWrite) : maxPerWrite(maxWrite) {
    stream_ = clap_ostream{
        .ctx = this,
        .write =
            [](const clap_ostream* stream, const void* buffer, std::uint64_t size) {
                auto* self = static_cast<OutputStream*>(stream->ctx);
                ++self->writes;
                const std::size_t room = self->capacity - std::min(self->capacity, self->bytes.size());
                const std::size_t taken = std::min({static_cast<std::size_t>(size), self->maxPerWrite, room});
                const auto* source = static_cast<const std::uint8_t*>(buffer);
                if (taken > 0) self->bytes.insert(self->bytes.end(), source, source + taken);
                return static_cast<std::int64_t>(taken);
            },
    };
}

InputStream::InputStream(std::vector<std::uint8_t> content, std::size_t maxRead)
    : bytes(std::move(content)), maxPerRead(maxRead) {
    stream_ = clap_istream{
        .ctx = this,
        .read = [](const clap_istream* stream, void* buffer, std::uint64_t size) -> std::int64_t {
            auto* self = static_cast<InputStream*>(stream->ctx);
            self->requests.push_back(static_cast<std::size_t>(size));
            if (self->position >= self->failAt) return -1;
            const std::size_t left = self->bytes.size() - self->position;
            const std::size_t delivered = std::min(
                {static_cast<std::size_t>(size), self->maxPerRead, left, self->failAt - self->position});
            if (delivered > 0) std::memcpy(buffer, self->bytes.data() + self->position, delivered);
            self->position += delivered;
            return static_cast<std::int64_t>(delivered);
        },
    };
}

} // namespace zelvane::test
