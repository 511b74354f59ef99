#include "params/param.h"

#include <algorithm>
#include <utility>

namespace zelvane {

ParamUnit::ParamUnit(std::string_view suffixText, Conversion fromDisplayFn, Conversion toDisplayFn,
                     double minValue, double maxValue, std::int32_t decimalCount)
    : suffix(suffixText), spaceBefore(!suffixText.empty() && suffixText.front() == ' '),
      keepZeros(minValue > maxValue), fromDisplay(fromDisplayFn), toDisplay(toDisplayFn), min(minValue),
      max(maxValue), decimals(decimalCount) {
    if (spaceBefore) suffix.erase(0, 1);
}

ParamRangeInfo& ParamRangeInfo::setNameDesc(std::string_view nameText, std::string_view descriptionText) {
    name = nameText;
    description = descriptionText;
    return *this;
}

ParamRangeInfo& ParamRangeInfo::setRange(double lowValue, double mid, double highValue) {
    // Put the median in the middle; the curve rises when low lay below high.
    if ((mid < highValue) != (lowValue < highValue)) std::swap(mid, highValue);
    if ((lowValue < mid) != (lowValue < highValue)) std::swap(lowValue, mid);
    low = lowValue;
    high = highValue;
    const double d = (mid - lowValue) / (highValue - mid);
    curveStart = lowValue;
    curveRise = d * highValue - lowValue;
    curveBend = d - 1.0;
    return *this;
}

ParamRangeInfo& ParamRangeInfo::addUnit(std::string_view suffix, std::int32_t decimals, double min,
                                        double max) {
    return addUnit(suffix, decimals, &ParamUnit::identity, &ParamUnit::identity, min, max);
}

ParamRangeInfo& ParamRangeInfo::addUnit(std::string_view suffix, std::int32_t decimals,
                                        ParamUnit::Conversion fromDisplay, ParamUnit::Conversion toDisplay,
                                        double min, double max) {
    units.emplace_back(suffix, fromDisplay, toDisplay, min, max, decimals);
    return *this;
}

double ParamRangeInfo::fromUnit(double unit) const {
    const double value = (curveStart + curveRise * unit) / (1.0 + curveBend * unit);
    return warpOut ? warpOut(value) : value;
}

double ParamRangeInfo::toUnit(double value) const {
    const double y = warpIn ? warpIn(value) : value;
    return (y - curveStart) / (curveRise - curveBend * y);
}

ParamSteppedInfo& ParamSteppedInfo::setNameDesc(std::string_view nameText, std::string_view descriptionText) {
    name = nameText;
    description = descriptionText;
    return *this;
}

ParamSteppedInfo& ParamSteppedInfo::setLowHigh(std::int32_t lowValue, std::int32_t highValue) {
    low = lowValue;
    high = highValue;
    return *this;
}

ParamSteppedInfo& ParamSteppedInfo::setNextOptionValue(std::int32_t value) {
    nextOptionValue = value;
    return *this;
}

ParamSteppedInfo& ParamSteppedInfo::addOption(std::string_view text) {
    const std::int32_t v = nextOptionValue;
    if (low <= high) {
        low = std::min(low, v);
        high = std::max(high, v);
    } else {
        high = std::min(high, v);
        low = std::max(low, v);
    }
    textByValue[v] = std::string(text);
    valueByText[std::string(text)] = v;
    nextOptionValue = v + 1;
    return *this;
}

} // namespace zelvane
