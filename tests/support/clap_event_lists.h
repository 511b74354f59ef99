#pragma once

#include "plugin/clap_abi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace zelvane::test {

// Events built as a host builds them: core space, no flags.
clap_event_param_value paramValueEvent(std::uint32_t time, clap_id id, double value, void* cookie = nullptr);
clap_event_param_gesture paramGestureEvent(std::uint32_t time, clap_id id, bool begin);
clap_event_note noteEvent(std::uint16_t type, std::uint32_t time, std::int32_t noteId, std::int16_t channel,
                          std::int16_t key, double velocity);
clap_event_midi midiEvent(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
// A bare header of any space and type, as for events the plug-in does not know.
clap_event_header headerEvent(std::uint32_t time, std::uint16_t spaceId, std::uint16_t type);

// An input event list as a host hands it to process or flush. Each event is
// kept as a copy of its bytes, in push order, so a test can also hand over
// events whose header claims a size other than their own.
class InputEvents {
public:
    InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    template <class Event>
    void push(const Event& event) {
        pushBytes(&event, sizeof(Event));
    }
    void pushBytes(const void* bytes, std::size_t size);

    const clap_input_events* list() const { return &list_; }
    std::size_t size() const { return events_.size(); }
    // Number of get calls the plug-in made.
    std::size_t gets = 0;

private:
    // 8-byte words keep every stored event aligned for its doubles and pointers.
    std::vector<std::vector<std::uint64_t>> events_;
    clap_input_events list_;
};

// An output event list that records every event the plug-in pushes, or
// refuses pushes while `refusing` is set (refusals are counted, not kept).
// `duringPush` runs inside each push, as another thread could act between two
// of the plug-in's steps.
class OutputEvents {
public:
    OutputEvents();
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    const clap_output_events* list() const { return &list_; }
    std::size_t size() const { return events_.size(); }
    const clap_event_header& header(std::size_t index) const;

    // The event at index as its CLAP type; the test checks the header first.
    template <class Event>
    Event as(std::size_t index) const {
        Event event;
        std::memcpy(&event, events_[index].data(), sizeof(Event));
        return event;
    }

    void clear() { events_.clear(); }

    bool refusing = false;
    std::size_t refused = 0;
    std::function<void()> duringPush;

private:
    std::vector<std::vector<std::uint64_t>> events_;
    clap_output_events list_;
};

} // namespace zelvane::test
