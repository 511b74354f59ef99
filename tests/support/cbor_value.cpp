#include "tests/support/cbor_value.h"

#include "params/cbor_writer.h"

#include <algorithm>
#include <bit>
#include <span>

namespace zelvane::test {

Cbor::Cbor(int value) : Cbor(static_cast<std::int64_t>(value)) {}

Cbor::Cbor(std::int64_t value) { CborWriter(bytes_).writeInt(value); }

Cbor::Cbor(double value) { CborWriter(bytes_).writeDouble(value); }

Cbor::Cbor(const char* text) : Cbor(std::string_view(text)) {}

Cbor::Cbor(std::string_view text) { CborWriter(bytes_).writeText(text); }

void Cbor::head(int majorType, std::uint64_t argument) { CborWriter(bytes_).writeHead(majorType, argument); }

Cbor Cbor::map(std::initializer_list<Entry> entries) {
    Cbor item;
    item.head(5, entries.size());
    for (const Entry& entry : entries) {
        item.bytes_.insert(item.bytes_.end(), entry.first.bytes_.begin(), entry.first.bytes_.end());
        item.bytes_.insert(item.bytes_.end(), entry.second.bytes_.begin(), entry.second.bytes_.end());
    }
    return item;
}

Cbor Cbor::indefiniteMap(std::initializer_list<Entry> entries) {
    Cbor item;
    item.bytes_.push_back(0xBF);
    for (const Entry& entry : entries) {
        item.bytes_.insert(item.bytes_.end(), entry.first.bytes_.begin(), entry.first.bytes_.end());
        item.bytes_.insert(item.bytes_.end(), entry.second.bytes_.begin(), entry.second.bytes_.end());
    }
    item.bytes_.push_back(0xFF);
    return item;
}

Cbor Cbor::array(std::initializer_list<Cbor> items) {
    Cbor item;
    item.head(4, items.size());
    for (const Cbor& element : items)
        item.bytes_.insert(item.bytes_.end(), element.bytes_.begin(), element.bytes_.end());
    return item;
}

Cbor Cbor::indefiniteArray(std::initializer_list<Cbor> items) {
    Cbor item;
    item.bytes_.push_back(0x9F);
    for (const Cbor& element : items)
        item.bytes_.insert(item.bytes_.end(), element.bytes_.begin(), element.bytes_.end());
    item.bytes_.push_back(0xFF);
    return item;
}

Cbor Cbor::float32(float value) {
    Cbor item;
    const auto bits = std::bit_cast<std::uint32_t>(value);
    item.bytes_ = {0xFA, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                   static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    return item;
}

Cbor Cbor::tagged(std::uint64_t tag, const Cbor& tagged) {
    Cbor item;
    item.head(6, tag);
    item.bytes_.insert(item.bytes_.end(), tagged.bytes_.begin(), tagged.bytes_.end());
    return item;
}

Cbor Cbor::float32Array(std::initializer_list<float> values) {
    Cbor item;
    CborWriter(item.bytes_).writeFloat32Array(std::span<const float>(values.begin(), values.size()));
    return item;
}

Cbor Cbor::byteString(const std::vector<std::uint8_t>& bytes) {
    Cbor item;
    item.head(2, bytes.size());
    item.bytes_.insert(item.bytes_.end(), bytes.begin(), bytes.end());
    return item;
}

Cbor Cbor::raw(std::initializer_list<std::uint8_t> bytes) {
    Cbor item;
    item.bytes_ = bytes;
    return item;
}

Cbor Cbor::trueValue() { return raw({0xF5}); }
Cbor Cbor::falseValue() { return raw({0xF4}); }
Cbor Cbor::null() { return raw({0xF6}); }

std::vector<std::uint8_t> Cbor::buffer() const {
    std::vector<std::uint8_t> copy(bytes_);
    copy.shrink_to_fit();
    return copy;
}

std::vector<std::uint8_t> Cbor::cutShort(std::size_t count) const {
    std::vector<std::uint8_t> copy(bytes_.begin(), bytes_.end() - static_cast<std::ptrdiff_t>(count));
    copy.shrink_to_fit();
    return copy;
}

bool containsText(const std::vector<std::uint8_t>& bytes, std::string_view needle) {
    std::vector<std::uint8_t> encoded;
    CborWriter(encoded).writeText(needle);
    return std::search(bytes.begin(), bytes.end(), encoded.begin(), encoded.end()) != bytes.end();
}

} // namespace zelvane::test
