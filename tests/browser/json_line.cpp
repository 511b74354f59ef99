#include "tests/browser/json_line.h"

#include <cmath>
#include <cstdio>

namespace zelvane::test {

void JsonLine::key(std::string_view name) {
    if (text_.size() > 1) text_ += ',';
    text_ += quoted(name);
    text_ += ':';
}

JsonLine& JsonLine::add(std::string_view name, std::string_view text) {
    key(name);
    text_ += quoted(text);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, double value) {
    key(name);
    text_ += number(value);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, bool flag) {
    key(name);
    text_ += flag ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::addRaw(std::string_view name, std::string_view json) {
    key(name);
    text_ += json;
    return *this;
}

std::string JsonLine::quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonLine::number(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace zelvane::test
