#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

class ParamOwner;

// The whole finite double range: a unit declared with these applies to every
// finite value.
inline constexpr double kLowestFinite = std::numeric_limits<double>::lowest();
inline constexpr double kHighestFinite = std::numeric_limits<double>::max();

// A range parameter's curve points as setRange takes them, declared once
// beside its block: the declaration and the clamps of the signal path read it.
struct DeclaredRange {
    double low;
    double mid;
    double high;
};

// A stepped parameter's limits, declared the same way.
struct DeclaredSteps {
    std::int32_t low;
    std::int32_t high;
};

// A value shown as a fixed text in place of a number.
struct ParamNamedValue {
    double value;
    std::string text;
};

// One display unit of a range parameter: chosen for values in [min, max],
// shown with `decimals` digits after the point (0 or less: an integer).
struct ParamUnit {
    using Conversion = double (*)(double);

    std::string suffix;
    bool spaceBefore;
    bool keepZeros;
    Conversion fromDisplay;
    Conversion toDisplay;
    double min;
    double max;
    std::int32_t decimals;

    // A suffix given with one leading blank keeps that blank out of the text and
    // remembers it in `spaceBefore`; a reversed range (min > max) keeps zeros.
    ParamUnit(std::string_view suffix, Conversion fromDisplay, Conversion toDisplay, double min, double max,
              std::int32_t decimals);

    static double identity(double value) { return value; }

    // The number text and the unit text of the page.
    void formatNumber(double value, std::string& numberText, std::string& unitText) const;
    // The host text: number, optional blank, suffix.
    std::string format(double value) const;
};

// What a range parameter is called, its curve and its display units. Built
// fresh by the registries and filled by the declarations on the main thread;
// read-only afterwards, from any thread. Owns its texts, functions and units.
struct ParamRangeInfo {
    using Warp = std::function<double(double)>;

    double defaultValue;
    double low;
    double high;
    std::string name;
    std::string description;
    Warp warpIn;
    Warp warpOut;
    // The curve from unit position u to value, before warpOut:
    // (curveStart + curveRise·u) / (1 + curveBend·u); a straight line while
    // curveBend is 0.
    double curveStart = 0.0;
    double curveRise = 1.0;
    double curveBend = 0.0;
    std::vector<ParamNamedValue> namedValues;
    std::vector<ParamUnit> units;

    // A fresh description: default, low and high all at the field's value.
    explicit ParamRangeInfo(double initialValue)
        : defaultValue(initialValue), low(initialValue), high(initialValue) {}

    ParamRangeInfo& setNameDesc(std::string_view name, std::string_view description);
    // Curve through low (u = 0), mid (u = 0.5) and high (u = 1); the three
    // values must be distinct.
    ParamRangeInfo& setRange(double low, double mid, double high);
    ParamRangeInfo& setRange(const DeclaredRange& range) {
        return setRange(range.low, range.mid, range.high);
    }
    // A unit for every finite value, the usual case.
    ParamRangeInfo& addUnit(std::string_view suffix, std::int32_t decimals) {
        return addUnit(suffix, decimals, kLowestFinite, kHighestFinite);
    }
    ParamRangeInfo& addUnit(std::string_view suffix, std::int32_t decimals, double min, double max);
    ParamRangeInfo& addUnit(std::string_view suffix, std::int32_t decimals, ParamUnit::Conversion fromDisplay,
                            ParamUnit::Conversion toDisplay, double min, double max);

    // Unit position to value and back; neither clamps.
    double fromUnit(double unit) const;
    double toUnit(double value) const;

    std::string valueToText(double value) const;
    void valueToTextParts(double value, std::string& numberText, std::string& unitText) const;
    // Empty when the text's number cannot be read or does not fit a double.
    std::optional<double> textToValue(std::string_view text) const;

private:
    const ParamNamedValue* namedValueFor(double value) const;
    const ParamUnit& unitFor(double value) const;
};

// What a stepped parameter is called, its range and its option texts. Same
// lifecycle as ParamRangeInfo.
struct ParamSteppedInfo {
    std::int32_t defaultValue;
    std::int32_t low;
    std::int32_t high;
    std::string name;
    std::string description;
    std::int32_t nextOptionValue;
    std::map<std::int32_t, std::string> textByValue;
    std::map<std::string, std::int32_t, std::less<>> valueByText;

    explicit ParamSteppedInfo(std::int32_t initialValue)
        : defaultValue(initialValue), low(initialValue), high(initialValue), nextOptionValue(initialValue) {}

    ParamSteppedInfo& setNameDesc(std::string_view name, std::string_view description);
    ParamSteppedInfo& setLowHigh(std::int32_t low, std::int32_t high);
    ParamSteppedInfo& setLowHigh(const DeclaredSteps& steps) { return setLowHigh(steps.low, steps.high); }
    ParamSteppedInfo& setNextOptionValue(std::int32_t value);
    // Labels `nextOptionValue` and widens the range over it.
    ParamSteppedInfo& addOption(std::string_view text);

    std::string valueToText(std::int32_t value) const;
    // Empty when the text's integer does not fit 32 bits.
    std::optional<std::int32_t> textToValue(std::string_view text) const;
};

// A continuous parameter field inside an effect's state. The value and its
// ramp are plain values read and written without a lock; the links and the
// description are set on the main thread while an instance is created.
struct ParamRange {
    double value;
    double last;
    double rampStart;
    double rampEnd;
    std::size_t index = 0;
    ParamOwner* owner = nullptr;
    std::vector<std::string> keyPath;
    std::unique_ptr<ParamRangeInfo> info;
    bool gesture = false;

    explicit ParamRange(double defaultValue)
        : value(defaultValue), last(defaultValue), rampStart(defaultValue), rampEnd(defaultValue) {}

    // Tells the page the current value: queues this field's page message
    // through its owner. Nothing happens while the field is unbound.
    void queueWebUpdate();
};

// An integer parameter field; the same roles as ParamRange, without a gesture.
struct ParamStepped {
    std::int32_t value;
    std::int32_t last;
    std::int32_t rampStart;
    std::int32_t rampEnd;
    std::size_t index = 0;
    ParamOwner* owner = nullptr;
    std::vector<std::string> keyPath;
    std::unique_ptr<ParamSteppedInfo> info;

    explicit ParamStepped(std::int32_t defaultValue)
        : value(defaultValue), last(defaultValue), rampStart(defaultValue), rampEnd(defaultValue) {}

    void queueWebUpdate();
};

} // namespace zelvane
