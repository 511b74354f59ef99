#include "tests/support/clap_event_lists.h"

#include <algorithm>

namespace zelvane::test {

namespace {

clap_event_header coreHeader(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
    return {.size = size, .time = time, .space_id = CLAP_CORE_EVENT_SPACE_ID, .type = type, .flags = 0};
}

std::vector<std::uint64_t> copyOf(const void* bytes, std::size_t size) {
    std::vector<std::uint64_t> words((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    std::memcpy(words.data(), bytes, size);
    return words;
}

} // namespace

clap_event_param_value paramValueEvent(std::uint32_t time, clap_id id, double value, void* cookie) {
    return {.header = coreHeader(sizeof(clap_event_param_value), time, CLAP_EVENT_PARAM_VALUE),
            .param_id = id,
            .cookie = cookie,
            .note_id = -1,
            .port_index = -1,
            .channel = -1,
            .key = -1,
            .value = value};
}

clap_event_param_gesture paramGestureEvent(std::uint32_t time, clap_id id, bool begin) {
    const std::uint16_t type = begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
    return {.header = coreHeader(sizeof(clap_event_param_gesture), time, type), .param_id = id};
}

clap_event_note noteEvent(std::uint16_t type, std::uint32_t time, std::int32_t noteId, std::int16_t channel,
                          std::int16_t key, double velocity) {
    return {.header = coreHeader(sizeof(clap_event_note), time, type),
            .note_id = noteId,
            .port_index = 0,
            .channel = channel,
            .key = key,
            .velocity = velocity};
}

clap_event_midi midiEvent(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return {.header = coreHeader(sizeof(clap_event_midi), time, CLAP_EVENT_MIDI),
            .port_index = 0,
            .data = {status, data1, data2}};
}

clap_event_header headerEvent(std::uint32_t time, std::uint16_t spaceId, std::uint16_t type) {
    clap_event_header header = coreHeader(sizeof(clap_event_header), time, type);
    header.space_id = spaceId;
    return header;
}

InputEvents::InputEvents() {
    list_ = clap_input_events{
        .ctx = this,
        .size =
            [](const clap_input_events* list) {
                return static_cast<std::uint32_t>(static_cast<InputEvents*>(list->ctx)->events_.size());
            },
        .get = [](const clap_input_events* list, std::uint32_t index) -> const clap_event_header* {
            auto* self = static_cast<InputEvents*>(list->ctx);
            ++self->gets;
            if (index >= self->events_.size()) return nullptr;
            return reinterpret_cast<const clap_event_header*>(self->events_[index].data());
        },
    };
}

void InputEvents::pushBytes(const void* bytes, std::size_t size) { events_.push_back(copyOf(bytes, size)); }

OutputEvents::OutputEvents() {
    list_ = clap_output_events{
        .ctx = this,
        .try_push =
            [](const clap_output_events* list, const clap_event_header* event) {
                auto* self = static_cast<OutputEvents*>(list->ctx);
                if (self->duringPush) self->duringPush();
                if (self->refusing) {
                    ++self->refused;
                    return false;
                }
                self->events_.push_back(copyOf(event, event->size));
                return true;
            },
    };
}

const clap_event_header& OutputEvents::header(std::size_t index) const {
    return *reinterpret_cast<const clap_event_header*>(events_.at(index).data());
}

} // namespace zelvane::test
