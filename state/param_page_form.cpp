#include "state/param_page_form.h"

#include "params/param_owner.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvane {

namespace {

// A description's name up to its first NUL, as the page has always seen it.
std::string_view nameText(const std::string& name) { return std::string_view(name.c_str()); }

} // namespace

void writePageEntries(CborWriter& out, ParamRange& param) {
    const double value = param.value;
    const bool gesture = param.gesture;
    const ParamRangeInfo& info = *param.info;

    std::string numberText;
    std::string unitText;
    info.valueToTextParts(value, numberText, unitText);

    out.writeText("value");
    out.writeDouble(value);
    out.writeText("$type");
    out.writeText("ParamRange");
    out.writeText("name");
    out.writeText(nameText(info.name));
    out.writeText("defaultValue");
    out.writeDouble(info.defaultValue);
    out.writeText("text");
    out.writeText(numberText);
    out.writeText("textUnits");
    out.writeText(unitText);
    out.writeText("gesture");
    out.writeBool(gesture);
    out.writeText("rangeUnit");
    out.writeDouble(info.toUnit(value));

    if (rangeValuesDiffer(param.value, value)) {
        if (param.owner) param.owner->reportRangeValue(param);
        param.queueWebUpdate();
    }
    if (param.gesture != gesture && param.owner) param.owner->reportRangeGesture(param);
}

void writePageEntries(CborWriter& out, ParamStepped& param) {
    const std::int32_t value = param.value;
    const ParamSteppedInfo& info = *param.info;

    out.writeText("value");
    out.writeInt(value);
    out.writeText("$type");
    out.writeText("ParamStepped");
    out.writeText("low");
    out.writeInt(info.low);
    out.writeText("high");
    out.writeInt(info.high);
    out.writeText("name");
    out.writeText(nameText(info.name));
    out.writeText("text");
    out.writeText(info.valueToText(value));

    if (param.value != value) {
        if (param.owner) param.owner->reportSteppedValue(param);
        param.queueWebUpdate();
    }
}

} // namespace zelvane
