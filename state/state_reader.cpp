#include "state/state_reader.h"

#include "params/param_owner.h"
#include "state/param_page_form.h"

#include <cmath>
#include <cstring>

namespace zelvane {

namespace {

// CBOR's simple value true; an unsigned 21 reads as true too, as it always has.
constexpr std::uint64_t kSimpleTrue = 21;

bool textEquals(const std::uint8_t* bytes, std::uint64_t length, const char* name) {
    const std::size_t nameLength = std::strlen(name);
    return length == nameLength && std::memcmp(bytes, name, nameLength) == 0;
}

} // namespace

bool StateReader::matchesKey(const char* name) const {
    if (keyFilter.bytes != nullptr && !textEquals(keyFilter.bytes, keyFilter.length, name)) return false;
    if (item.kind != CborKind::textString) return false;
    // Only the bytes present are compared; a text running past the end matches nothing.
    if (CborCursor::boundedCount(item) != item.arg) return false;
    return textEquals(item.content, item.arg, name);
}

void StateReader::stepItem() { static_cast<CborCursor&>(item) = CborCursor::next(item); }

CborItem StateReader::takeValue() {
    stepItem();
    const CborItem value = CborItem::fromCursor(item);
    stepItem();
    return value;
}

void StateReader::readInt(const char* name, std::int32_t& field) {
    if (!matchesKey(name)) return;
    const CborItem value = takeValue();
    field = static_cast<std::int32_t>(static_cast<std::uint32_t>(CborCursor::asUint(value)));
}

void StateReader::readDouble(const char* name, double& field) {
    if (!matchesKey(name)) return;
    field = CborCursor::asDouble(takeValue());
}

void StateReader::readBool(const char* name, bool& field) {
    if (!matchesKey(name)) return;
    field = takeValue().arg == kSimpleTrue;
}

void StateReader::markChanged() {
    changed = true;
    if (changes) changes->insertWhole(currentObject);
}

void StateReader::readFloat(float& element) {
    const CborItem value = CborItem::fromCursor(item);
    stepItem();
    element = static_cast<float>(CborCursor::asDouble(value));
}

bool StateReader::decimalPosition(const CborItem& key, std::uint64_t& position) {
    if (key.kind != CborKind::textString || key.arg == 0) return false;
    if (CborCursor::boundedCount(key) != key.arg) return false;
    position = 0;
    for (std::uint64_t i = 0; i < key.arg; ++i) {
        const std::uint8_t ch = key.content[i];
        if (ch < '0' || ch > '9') return false;
        position = position * 10 + (ch - '0');
    }
    return true;
}

void StateLoadReader::readValue(ParamRange& param) {
    const double before = param.value;
    double loaded = before;
    readDouble("value", loaded);
    if (rangeValuesDiffer(loaded, param.value)) param.value = loaded;
    if (rangeValuesDiffer(param.value, before)) {
        markChanged();
        param.queueWebUpdate();
    }
}

void StateLoadReader::readValue(ParamStepped& param) {
    const std::int32_t before = param.value;
    std::int32_t loaded = before;
    readInt("value", loaded);
    if (loaded != param.value) param.value = loaded;
    if (param.value != before) {
        markChanged();
        param.queueWebUpdate();
    }
}

void UiMessageReader::readPageEntry(ParamRange& param) {
    const double before = param.value;
    const bool gestureBefore = param.gesture;

    double edited = param.value;
    readDouble("value", edited);
    if (rangeValuesDiffer(edited, param.value)) param.value = edited;

    readBool("gesture", param.gesture);

    const ParamRangeInfo& info = *param.info;
    const double position = info.toUnit(param.value);
    double requested = position;
    readDouble("rangeUnit", requested);
    if (rangeValuesDiffer(requested, position)) {
        // Positions are not clamped, so the curve extrapolates; where it has
        // no value (a pole, or infinities) the value stays, and the echo of
        // the marked parameter shows the page where it really is.
        const double moved = info.fromUnit(requested);
        if (!std::isnan(moved)) param.value = moved;
        markChanged();
    }

    if (rangeValuesDiffer(param.value, before)) {
        markChanged();
        if (param.owner) param.owner->reportRangeValue(param);
        param.queueWebUpdate();
    }
    // The echo confirms a gesture change too: echoes of the edits before it
    // still carry the old gesture and would otherwise be the page's last word.
    if (param.gesture != gestureBefore) {
        markChanged();
        if (param.owner) param.owner->reportRangeGesture(param);
    }
}

void UiMessageReader::readPageEntry(ParamStepped& param) {
    const std::int32_t before = param.value;
    readInt("value", param.value);
    if (param.value != before) {
        markChanged();
        if (param.owner) param.owner->reportSteppedValue(param);
        param.queueWebUpdate();
    }
}

} // namespace zelvane
