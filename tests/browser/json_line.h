#pragma once

#include <string>
#include <string_view>

namespace zelvane::test {

// One JSON object written as a single line of the bridge protocol. Values
// are added in order; numbers that are no finite number become null.
class JsonLine {
public:
    JsonLine& add(std::string_view name, std::string_view text);
    JsonLine& add(std::string_view name, const char* text) { return add(name, std::string_view(text)); }
    JsonLine& add(std::string_view name, double number);
    JsonLine& add(std::string_view name, bool flag);
    // A value that is JSON text already (an array or object).
    JsonLine& addRaw(std::string_view name, std::string_view json);

    std::string str() const { return text_ + "}"; }

    static std::string quoted(std::string_view text);
    static std::string number(double value);

private:
    void key(std::string_view name);

    std::string text_ = "{";
};

} // namespace zelvane::test
