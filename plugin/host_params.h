#pragma once

#include "params/registries.h"
#include "plugin/clap_abi.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace zelvane {

// One host parameter: what registration filled (id, link to the live field,
// the entry's own description, the three report flags) and the record handed
// to the host. Hosts hand `clapInfo.cookie`, the entry's own address, back in
// parameter events, so an entry never moves once built.
struct HostParam : HostParamRecord {
    clap_param_info clapInfo{};
};

// An instance's host parameters in declaration order; a deque, so entries keep
// their addresses while the list is built.
using HostParamList = std::deque<HostParam>;

// Fills `clapInfo` from the registered description and clears the report
// flags: range parameters become unit positions in [0, 1], stepped ones keep
// their integer range.
void describeForHost(HostParam& entry);

// Builds the host parameter list of an effect state: one entry per parameter,
// in declaration order, each field's `index` set to its entry. Main thread,
// while the instance is created.
template <class State>
void buildHostParams(State& state, HostParamList& list) {
    list.clear();
    HostParamRegistry<HostParamList> registry(list);
    state.state(registry);
    for (HostParam& entry : list) describeForHost(entry);
}

// The first entry with that id, or null.
HostParam* findHostParam(HostParamList& list, clap_id id);
const HostParam* findHostParam(const HostParamList& list, clap_id id);

// The entry a host's value event names: its cookie when that is one of this
// list's entries, else its id; null when neither names an entry, or when the
// cookie names an entry of another id.
HostParam* hostParamOfEvent(HostParamList& list, const clap_event_param_value& event);

// The field's current value as the host sees it (unit position or integer),
// always finite and within the entry's declared range.
double currentHostValue(const HostParam& entry);

// The current host value for the host's own query: a due value report is
// dropped, since the host now knows the value; gesture reports stay due.
double hostReadsValue(HostParam& entry);

// The display text of a host value, cut to `capacity` bytes with its NUL.
// False when the text cannot be made (no buffer, a stepped value that is not
// a number).
bool hostValueToText(const HostParam& entry, double value, char* buffer, std::uint32_t capacity);

// The host value of a display text; empty when its number cannot be read or
// gives no finite host value.
std::optional<double> hostTextToValue(const HostParam& entry, const char* text);

// Applies a host value to the entry's field and reports whether the field's
// value changed. A value that is not a number is ignored; one outside the
// declared range is taken at the nearest end.
bool applyHostValue(HostParam& entry, double hostValue);

// Marks a report to the host as due (page edits, through the change hooks).
void markValueReport(HostParam& entry);
void markGestureReport(HostParam& entry, bool begins);

// Sends the due reports as gesture-begin, value and gesture-end events, entry
// by entry. A refused value stays due and holds back that entry's gesture end.
// Any thread; allocates nothing.
void sendParamEvents(HostParamList& list, const clap_output_events& out);

} // namespace zelvane
