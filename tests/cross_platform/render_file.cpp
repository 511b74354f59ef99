#include "tests/cross_platform/render_file.h"

#include <charconv>
#include <istream>
#include <ostream>
#include <string_view>

namespace zelvane::test {

namespace {

constexpr std::string_view kHeader = "zelvane-effect-renders 1";
constexpr char kHexDigits[] = "0123456789abcdef";

// The text after `key` and a space on the next line; false when the line
// holds another key.
bool readField(std::istream& in, std::string_view key, std::string& value) {
    std::string line;
    if (!std::getline(in, line)) return false;
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ' ')
        return false;
    value = line.substr(key.size() + 1);
    return true;
}

template <class Number>
bool parse(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

template <class Number>
bool readNumber(std::istream& in, std::string_view key, Number& number) {
    std::string text;
    return readField(in, key, text) && parse(text, number);
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

bool readRender(std::istream& in, EffectRender& render) {
    if (!readField(in, "effect", render.id) || !readField(in, "name", render.name)) return false;
    if (!readNumber(in, "latency", render.latency) || !readNumber(in, "channels", render.channels) ||
        !readNumber(in, "frames", render.frames)) {
        return false;
    }
    int varies = 0;
    if (!readNumber(in, "varies", varies) || (varies != 0 && varies != 1)) return false;
    render.variesPerInstance = varies == 1;
    const std::uint64_t count = std::uint64_t{render.channels} * render.frames;
    // One line per sample, so a count past the file's own length is caught by
    // the reads below; this bound only keeps a corrupt count from reserving
    // memory up front.
    constexpr std::uint64_t kMostSamples = std::uint64_t{1} << 26;
    if (count > kMostSamples) return false;
    render.samples.resize(count);
    std::string line;
    for (float& sample : render.samples) {
        if (!std::getline(in, line) || !parse(line, sample)) return false;
    }
    std::string hex;
    if (!readField(in, "state", hex) || hex.size() % 2 != 0) return false;
    render.state.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        render.state.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

} // namespace

void writeRenders(std::ostream& out, const std::vector<EffectRender>& renders) {
    out << kHeader << '\n' << "effects " << renders.size() << '\n';
    char number[32];
    for (const EffectRender& render : renders) {
        out << "effect " << render.id << '\n'
            << "name " << render.name << '\n'
            << "latency " << render.latency << '\n'
            << "channels " << render.channels << '\n'
            << "frames " << render.frames << '\n'
            << "varies " << (render.variesPerInstance ? 1 : 0) << '\n';
        for (float sample : render.samples) {
            const auto end = std::to_chars(number, number + sizeof number, sample).ptr;
            out.write(number, end - number).put('\n');
        }
        out << "state ";
        for (std::uint8_t byte : render.state) out << kHexDigits[byte >> 4] << kHexDigits[byte & 15];
        out << '\n';
    }
}

bool readRenders(std::istream& in, std::vector<EffectRender>& renders) {
    std::string line;
    std::size_t count = 0;
    if (!std::getline(in, line) || line != kHeader || !readNumber(in, "effects", count)) return false;
    // The library lists ten effects; a corrupt count must not reserve much.
    constexpr std::size_t kMostEffects = 1000;
    if (count > kMostEffects) return false;
    renders.assign(count, {});
    for (EffectRender& render : renders) {
        if (!readRender(in, render)) return false;
    }
    return true;
}

} // namespace zelvane::test
