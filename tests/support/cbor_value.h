#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvane::test {

// A CBOR item written out as bytes, built from nested initialisers so that a
// test document reads like the map it is:
//   Cbor::map({{"engineConfig", Cbor::map({{"latencyMs", Cbor::map({{"value", 20}})}})}})
// Numbers given as int are integers, as double float64; texts are definite.
class Cbor {
public:
    using Entry = std::pair<Cbor, Cbor>;

    Cbor(int value);
    Cbor(std::int64_t value);
    Cbor(double value);
    Cbor(const char* text);
    Cbor(std::string_view text);

    static Cbor map(std::initializer_list<Entry> entries);           // definite length
    static Cbor indefiniteMap(std::initializer_list<Entry> entries); // 0xBF ... 0xFF
    static Cbor array(std::initializer_list<Cbor> items);
    static Cbor indefiniteArray(std::initializer_list<Cbor> items);
    static Cbor float32(float value);
    static Cbor tagged(std::uint64_t tag, const Cbor& item);
    // A float32 little-endian typed array (tag 85).
    static Cbor float32Array(std::initializer_list<float> values);
    static Cbor byteString(const std::vector<std::uint8_t>& bytes);
    static Cbor raw(std::initializer_list<std::uint8_t> bytes);
    static Cbor trueValue();
    static Cbor falseValue();
    static Cbor null();

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // A heap buffer of exactly these bytes, so that AddressSanitizer catches a
    // read one past the end.
    std::vector<std::uint8_t> buffer() const;
    // The bytes without the last `count`: a document cut short.
    std::vector<std::uint8_t> cutShort(std::size_t count) const;

private:
    Cbor() = default;
    void head(int majorType, std::uint64_t argument);

    std::vector<std::uint8_t> bytes_;
};

// Whether `needle` occurs in `bytes` as a CBOR text string.
bool containsText(const std::vector<std::uint8_t>& bytes, std::string_view needle);

} // namespace zelvane::test
