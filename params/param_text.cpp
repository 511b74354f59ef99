// Parameter values to display text and back. Everything here goes through
// std::to_chars and std::from_chars, so the process locale (a host running with
// a decimal comma) never changes a text.

#include "params/param.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace zelvane {
namespace {

// A double's exact decimal expansion ends within 1074 digits after the point.
constexpr int kMaxFixedDecimals = 1074;
// Digits before the point of the largest finite double, plus a sign.
constexpr std::size_t kMaxIntegerDigits = 310;

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

std::string fixedText(double value, int decimals) {
    const int precision = std::clamp(decimals, 0, kMaxFixedDecimals);
    std::string text(kMaxIntegerDigits + 2 + static_cast<std::size_t>(precision), '\0');
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, precision);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

// Truncates toward zero and prints the whole number, however large; infinities
// and NaN print as "inf", "-inf" and "nan" rather than passing through an
// integer conversion that cannot hold them.
std::string truncatedIntegerText(double value) {
    if (!std::isfinite(value)) return fixedText(value, 0);
    return fixedText(std::trunc(value) + 0.0, 0); // + 0.0 turns -0 into 0
}

void stripTrailingZeros(std::string& text) {
    if (text.find('.') == std::string::npos) return;
    const std::size_t last = text.find_last_not_of('0');
    text.erase(text[last] == '.' ? last : last + 1);
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads a number the way the C runtime's strtod does for the texts that reach
// it here (an optional '-', then decimal digits with '.' and an exponent, or a
// hexadecimal number after "0x"), but independently of the locale. Empty when
// nothing can be read or the number does not fit a double.
std::optional<double> readNumber(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const char* begin = text.data();
    const char* end = begin + text.size();
    double value = 0.0;
    std::from_chars_result result;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        result = std::from_chars(begin + 2, end, value, std::chars_format::hex);
        // "0x" without hexadecimal digits reads as its leading 0.
        if (result.ec == std::errc::invalid_argument) return negative ? -0.0 : 0.0;
    } else {
        result = std::from_chars(begin, end, value, std::chars_format::general);
    }
    if (result.ec != std::errc()) return std::nullopt;
    return negative ? -value : value;
}

} // namespace

void ParamUnit::formatNumber(double value, std::string& numberText, std::string& unitText) const {
    const double y = toDisplay(value);
    const double step = std::pow(10.0, -static_cast<double>(decimals));
    // 0.45 of a step toward the next step up in magnitude.
    const double offset = y < 0.0 ? -0.45 * step : 0.45 * step;
    numberText = decimals <= 0 ? truncatedIntegerText(y + offset) : fixedText(y + offset, decimals);
    if (!keepZeros) stripTrailingZeros(numberText);
    unitText = suffix;
}

std::string ParamUnit::format(double value) const {
    std::string numberText;
    std::string unitText;
    formatNumber(value, numberText, unitText);
    if (spaceBefore) numberText += ' ';
    return numberText + unitText;
}

const ParamNamedValue* ParamRangeInfo::namedValueFor(double value) const {
    for (const ParamNamedValue& named : namedValues) {
        if (named.value == value || std::isnan(named.value) || std::isnan(value)) return &named;
    }
    return nullptr;
}

const ParamUnit& ParamRangeInfo::unitFor(double value) const {
    for (const ParamUnit& unit : units) {
        if (unit.min <= value && value <= unit.max) return unit;
    }
    return units.front();
}

std::string ParamRangeInfo::valueToText(double value) const {
    if (const ParamNamedValue* named = namedValueFor(value)) return named->text;
    if (units.empty()) return fixedText(value, 6); // the C "%f" form
    return unitFor(value).format(value);
}

void ParamRangeInfo::valueToTextParts(double value, std::string& numberText, std::string& unitText) const {
    if (const ParamNamedValue* named = namedValueFor(value)) {
        numberText = named->text;
        unitText.clear();
    } else if (units.empty()) {
        numberText = fixedText(value, 6);
        unitText.clear();
    } else {
        unitFor(value).formatNumber(value, numberText, unitText);
    }
}

std::optional<double> ParamRangeInfo::textToValue(std::string_view text) const {
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const std::size_t numberStart = pos;
    if (pos < text.size() && text[pos] == '-') ++pos;
    bool digitSeen = false;
    bool separatorSeen = false;
    for (; pos < text.size(); ++pos) {
        const char ch = text[pos];
        if (isDigit(ch)) {
            digitSeen = true;
        } else if ((ch == '.' || ch == ',') && !separatorSeen) {
            separatorSeen = true;
        } else {
            break;
        }
    }

    if (!digitSeen) {
        const ParamNamedValue* best = nullptr;
        std::size_t bestLength = 0;
        for (const ParamNamedValue& named : namedValues) {
            const auto mismatch =
                std::mismatch(text.begin(), text.end(), named.text.begin(), named.text.end());
            const auto length = static_cast<std::size_t>(mismatch.first - text.begin());
            if (length > bestLength) {
                best = &named;
                bestLength = length;
            }
        }
        return best ? best->value : defaultValue;
    }

    const std::optional<double> number = readNumber(text.substr(numberStart));
    if (!number) return std::nullopt;
    const std::string_view rest = trimBlanks(text.substr(pos));
    for (const ParamUnit& unit : units) {
        if (unit.suffix == rest) return unit.fromDisplay(*number);
    }
    return number;
}

std::string ParamSteppedInfo::valueToText(std::int32_t value) const {
    if (const auto found = textByValue.find(value); found != textByValue.end()) {
        return found->second;
    }
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::optional<std::int32_t> ParamSteppedInfo::textToValue(std::string_view text) const {
    if (const auto found = valueByText.find(text); found != valueByText.end()) {
        return found->second;
    }
    const std::size_t digitsStart = !text.empty() && text.front() == '-' ? 1 : 0;
    if (digitsStart >= text.size() || !isDigit(text[digitsStart])) return defaultValue;
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc()) return std::nullopt;
    return std::clamp(value, std::min(low, high), std::max(low, high));
}

} // namespace zelvane
