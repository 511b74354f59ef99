#include "plugin/host_params.h"
#include "plugin/fixed_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace zelvane {

namespace {

// Report flags: 1 when nothing is due, 0 when a report waits.
constexpr std::int32_t kReported = 1;
constexpr std::int32_t kDue = 0;

double clampToDeclaredRange(const HostParam& entry, double hostValue) {
    return std::max(entry.clapInfo.min_value, std::min(hostValue, entry.clapInfo.max_value));
}

// Nearest integer, halves away from zero; the value is already within the
// 32-bit range of a stepped parameter.
std::int32_t roundToStep(double hostValue) { return static_cast<std::int32_t>(std::round(hostValue)); }

clap_event_header coreHeader(std::uint32_t size, std::uint16_t type) {
    return {.size = size, .time = 0, .space_id = CLAP_CORE_EVENT_SPACE_ID, .type = type, .flags = 0};
}

bool pushGesture(const clap_output_events& out, const HostParam& entry, std::uint16_t type) {
    const clap_event_param_gesture event{
        .header = coreHeader(sizeof(clap_event_param_gesture), type),
        .param_id = entry.clapInfo.id,
    };
    return out.try_push(&out, &event.header);
}

bool pushValue(const clap_output_events& out, const HostParam& entry) {
    const clap_event_param_value event{
        .header = coreHeader(sizeof(clap_event_param_value), CLAP_EVENT_PARAM_VALUE),
        .param_id = entry.clapInfo.id,
        .cookie = entry.clapInfo.cookie,
        .note_id = -1,
        .port_index = -1,
        .channel = -1,
        .key = -1,
        .value = currentHostValue(entry),
    };
    return out.try_push(&out, &event.header);
}

} // namespace

void describeForHost(HostParam& entry) {
    clap_param_info& info = entry.clapInfo;
    info = clap_param_info{};
    info.id = entry.id;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    info.cookie = &entry;
    copyName(info.module, entry.module);
    if (entry.rangeInfo) {
        copyName(info.name, entry.rangeInfo->name);
        info.min_value = 0.0;
        info.max_value = 1.0;
        info.default_value = entry.rangeInfo->toUnit(entry.rangeInfo->defaultValue);
    } else {
        copyName(info.name, entry.steppedInfo->name);
        info.flags |= CLAP_PARAM_IS_STEPPED;
        info.min_value = entry.steppedInfo->low;
        info.max_value = entry.steppedInfo->high;
        info.default_value = entry.steppedInfo->defaultValue;
    }
    entry.valueReported.exchange(kReported);
    entry.gestureBeginReported.exchange(kReported);
    entry.gestureEndReported.exchange(kReported);
}

HostParam* findHostParam(HostParamList& list, clap_id id) {
    for (HostParam& entry : list) {
        if (entry.clapInfo.id == id) return &entry;
    }
    return nullptr;
}

const HostParam* findHostParam(const HostParamList& list, clap_id id) {
    return findHostParam(const_cast<HostParamList&>(list), id);
}

// A cookie is only compared with the entries' addresses, never followed, so a
// stale or forged one cannot make us read foreign memory.
HostParam* hostParamOfEvent(HostParamList& list, const clap_event_param_value& event) {
    if (event.cookie != nullptr) {
        for (HostParam& entry : list) {
            if (&entry == event.cookie) return entry.clapInfo.id == event.param_id ? &entry : nullptr;
        }
    }
    return findHostParam(list, event.param_id);
}

double currentHostValue(const HostParam& entry) {
    const double hostValue = entry.rangeField ? entry.rangeInfo->toUnit(entry.rangeField->value)
                                              : static_cast<double>(entry.steppedField->value);
    if (std::isnan(hostValue)) return entry.clapInfo.default_value;
    return clampToDeclaredRange(entry, hostValue);
}

double hostReadsValue(HostParam& entry) {
    entry.valueReported.exchange(kReported);
    return currentHostValue(entry);
}

bool hostValueToText(const HostParam& entry, double value, char* buffer, std::uint32_t capacity) {
    if (capacity > 0 && buffer == nullptr) return false;
    std::string text;
    if (entry.rangeInfo) {
        text = entry.rangeInfo->valueToText(entry.rangeInfo->fromUnit(value));
    } else {
        if (std::isnan(value)) return false;
        const double inInt32 = std::clamp(value, double(INT32_MIN), double(INT32_MAX));
        text = entry.steppedInfo->valueToText(roundToStep(inInt32));
    }
    if (capacity == 0) return true;
    const std::size_t length = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return true;
}

std::optional<double> hostTextToValue(const HostParam& entry, const char* text) {
    if (text == nullptr) return std::nullopt;
    if (entry.rangeInfo) {
        const std::optional<double> value = entry.rangeInfo->textToValue(text);
        if (!value) return std::nullopt;
        const double unit = entry.rangeInfo->toUnit(*value);
        if (!std::isfinite(unit)) return std::nullopt;
        return unit;
    }
    const std::optional<std::int32_t> value = entry.steppedInfo->textToValue(text);
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

bool applyHostValue(HostParam& entry, double hostValue) {
    if (std::isnan(hostValue)) return false;
    const double inRange = clampToDeclaredRange(entry, hostValue);
    if (entry.rangeField) {
        const double previous = entry.rangeField->value;
        const double value = entry.rangeInfo->fromUnit(inRange);
        entry.rangeField->value = value;
        return value < previous || value > previous;
    }
    const std::int32_t previous = entry.steppedField->value;
    entry.steppedField->value = roundToStep(inRange);
    return entry.steppedField->value != previous;
}

void markValueReport(HostParam& entry) { entry.valueReported.exchange(kDue); }

void markGestureReport(HostParam& entry, bool begins) {
    (begins ? entry.gestureBeginReported : entry.gestureEndReported).exchange(kDue);
}

// Page edits mark a gesture's begin, values and end in that order on the main
// thread while this may run on the audio thread, so the flags are taken in the
// reverse order: an end taken here finds every value marked before it, and a
// value finds its begin. Taken in sending order, a value marked just before
// the end could be left for the next call and reach the host after the end.
void sendParamEvents(HostParamList& list, const clap_output_events& out) {
    for (HostParam& entry : list) {
        const bool endDue = entry.gestureEndReported.exchange(kReported) == kDue;
        const bool valueDue = entry.valueReported.exchange(kReported) == kDue;
        const bool beginDue = entry.gestureBeginReported.exchange(kReported) == kDue;
        if (beginDue) pushGesture(out, entry, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        if (valueDue && !pushValue(out, entry)) {
            entry.valueReported.exchange(kDue);
            if (endDue) entry.gestureEndReported.exchange(kDue);
            continue;
        }
        if (endDue) pushGesture(out, entry, CLAP_EVENT_PARAM_GESTURE_END);
    }
}

} // namespace zelvane
