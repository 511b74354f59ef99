// The page's CBOR codec and the plug-in's CborWriter must agree byte for
// byte: both are checked against one table of cases, tests/editor/page/
// cbor_cases.json, this side for the writer and the Node tests for the page.
#include "params/cbor_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvane {
namespace {

// Just enough JSON for the case table: objects keep their key order, numbers
// keep their text so integers beyond 2^53 stay exact.
struct Json {
    enum class Kind { null, boolean, number, text, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::string text; // the text of a string, or the literal of a number
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    const Json& at(const std::string& key) const {
        for (const auto& [name, value] : members)
            if (name == key) return value;
        throw std::runtime_error("missing key " + key);
    }
    bool has(const std::string& key) const {
        for (const auto& member : members)
            if (member.first == key) return true;
        return false;
    }
};

class JsonParser {
public:
    explicit JsonParser(std::string source) : source_(std::move(source)) {}

    Json parseDocument() {
        Json value = parseValue();
        skipSpace();
        if (pos_ != source_.size()) fail("trailing text");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(pos_));
    }

    void skipSpace() {
        while (pos_ < source_.size() && std::isspace(static_cast<unsigned char>(source_[pos_]))) ++pos_;
    }

    bool consume(char c) {
        skipSpace();
        if (pos_ < source_.size() && source_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!consume(c)) fail(std::string("expected ") + c);
    }

    bool consumeWord(const std::string& word) {
        if (source_.compare(pos_, word.size(), word) != 0) return false;
        pos_ += word.size();
        return true;
    }

    Json parseValue() {
        skipSpace();
        if (pos_ >= source_.size()) fail("unexpected end");
        Json value;
        const char c = source_[pos_];
        if (c == '{') {
            value.kind = Json::Kind::object;
            ++pos_;
            if (consume('}')) return value;
            do {
                skipSpace();
                std::string key = parseString();
                expect(':');
                value.members.emplace_back(std::move(key), parseValue());
            } while (consume(','));
            expect('}');
        } else if (c == '[') {
            value.kind = Json::Kind::array;
            ++pos_;
            if (consume(']')) return value;
            do value.items.push_back(parseValue());
            while (consume(','));
            expect(']');
        } else if (c == '"') {
            value.kind = Json::Kind::text;
            value.text = parseString();
        } else if (consumeWord("true") || consumeWord("false")) {
            value.kind = Json::Kind::boolean;
            value.boolean = c == 't';
        } else if (consumeWord("null")) {
            value.kind = Json::Kind::null;
        } else {
            value.kind = Json::Kind::number;
            const std::size_t start = pos_;
            while (pos_ < source_.size() &&
                   std::string_view("+-.eE0123456789").find(source_[pos_]) != std::string_view::npos)
                ++pos_;
            if (pos_ == start) fail("unexpected character");
            value.text = source_.substr(start, pos_ - start);
        }
        return value;
    }

    std::string parseString() {
        if (pos_ >= source_.size() || source_[pos_] != '"') fail("expected a string");
        ++pos_;
        std::string out;
        while (pos_ < source_.size() && source_[pos_] != '"') {
            char c = source_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= source_.size()) break;
            c = source_[pos_++];
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (pos_ + 4 > source_.size()) fail("short escape");
                unsigned code = 0;
                std::from_chars(source_.data() + pos_, source_.data() + pos_ + 4, code, 16);
                pos_ += 4;
                appendUtf8(out, code);
                break;
            }
            default:
                out += c; // \" \\ \/
            }
        }
        expect('"');
        return out;
    }

    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string source_;
    std::size_t pos_ = 0;
};

Json loadCases() {
    const auto path = std::filesystem::path(__FILE__).parent_path() / "page" / "cbor_cases.json";
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    std::stringstream source;
    source << file.rdbuf();
    return JsonParser(source.str()).parseDocument();
}

double realOf(const Json& number) {
    if (number.kind == Json::Kind::text) {
        if (number.text == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (number.text == "Infinity") return std::numeric_limits<double>::infinity();
        if (number.text == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    return std::stod(number.text);
}

std::int64_t integerOf(const Json& number) {
    std::int64_t value = 0;
    const char* end = number.text.data() + number.text.size();
    const auto result = std::from_chars(number.text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end)
        throw std::runtime_error("not an integer: " + number.text);
    return value;
}

// Writes a case's value description the way the plug-in writes such values.
void writeValue(CborWriter& writer, const Json& description) {
    if (description.members.size() != 1) throw std::runtime_error("a value description has one key");
    const auto& [kind, value] = description.members.front();
    if (kind == "int") {
        writer.writeInt(integerOf(value));
    } else if (kind == "float64") {
        writer.writeDouble(realOf(value));
    } else if (kind == "text") {
        writer.writeText(value.text);
    } else if (kind == "bool") {
        writer.writeBool(value.boolean);
    } else if (kind == "simple") {
        writer.writeHead(7, static_cast<std::uint64_t>(integerOf(value)));
    } else if (kind == "array") {
        writer.writeHead(4, value.items.size());
        for (const Json& item : value.items) writeValue(writer, item);
    } else if (kind == "map" || kind == "indefiniteMap") {
        if (kind == "map")
            writer.writeHead(5, value.items.size());
        else
            writer.beginObject();
        for (const Json& entry : value.items) {
            writer.writeText(entry.items.at(0).text);
            writeValue(writer, entry.items.at(1));
        }
        if (kind == "indefiniteMap") writer.writeBreak();
    } else if (kind == "float32array") {
        std::vector<float> floats;
        for (const Json& item : value.items) floats.push_back(static_cast<float>(realOf(item)));
        writer.writeFloat32Array(floats);
    } else {
        throw std::runtime_error("unknown value kind " + kind);
    }
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

TEST(PageCborCases, CborWriterWritesTheBytesThePageCodecExpects) {
    const Json cases = loadCases();
    ASSERT_EQ(cases.kind, Json::Kind::array);
    ASSERT_GT(cases.items.size(), 40u);
    for (const Json& testCase : cases.items) {
        SCOPED_TRACE(testCase.at("name").text);
        std::vector<std::uint8_t> bytes;
        CborWriter writer(bytes);
        writeValue(writer, testCase.at("value"));
        EXPECT_EQ(hexOf(bytes), testCase.at("hex").text);
    }
}

} // namespace
} // namespace zelvane
