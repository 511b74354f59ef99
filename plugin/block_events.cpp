#include "plugin/block_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvane {

namespace {

// Bit n set for each event type n that never splits a block.
constexpr std::uint32_t kNoteEventTypes = (1u << CLAP_EVENT_NOTE_ON) | (1u << CLAP_EVENT_NOTE_OFF) |
                                          (1u << CLAP_EVENT_NOTE_CHOKE) | (1u << CLAP_EVENT_NOTE_EXPRESSION) |
                                          (1u << CLAP_EVENT_MIDI);

// CLAP velocities run from 0 to 1; one that is no number plays silently
// rather than carrying NaN into the audio.
float noteVelocity(double velocity) {
    return std::isnan(velocity) ? 0.0f : static_cast<float>(std::clamp(velocity, 0.0, 1.0));
}

template <class Event>
const Event* eventAs(const clap_event_header& header) {
    if (header.size < sizeof(Event)) return nullptr;
    return reinterpret_cast<const Event*>(&header);
}

} // namespace

bool isNoteEvent(const clap_event_header& header) {
    return header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type < 32 &&
           ((kNoteEventTypes >> header.type) & 1u) != 0;
}

const clap_event_param_value* asParamValue(const clap_event_header& header) {
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE) return nullptr;
    return eventAs<clap_event_param_value>(header);
}

void printEventHeader(const clap_event_header& header) {
    std::printf("header->size = %u\n", static_cast<unsigned>(header.size));
    std::printf("header->time = %u\n", static_cast<unsigned>(header.time));
    std::printf("header->space_id = %u\n", static_cast<unsigned>(header.space_id));
    std::printf("header->type = %u\n", static_cast<unsigned>(header.type));
    std::printf("header->flags = %u\n", static_cast<unsigned>(header.flags));
    std::fflush(stdout);
}

std::int64_t noteIdOf(std::int32_t noteId, std::int32_t channel, std::int32_t key) {
    if (noteId >= 0) return noteId;
    return std::int64_t(~(channel * 128) - key);
}

std::optional<NoteAction> noteActionOf(const clap_event_header& header) {
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID) return std::nullopt;
    if (header.type != CLAP_EVENT_NOTE_ON && header.type != CLAP_EVENT_NOTE_OFF &&
        header.type != CLAP_EVENT_NOTE_CHOKE)
        return std::nullopt;
    const clap_event_note* note = eventAs<clap_event_note>(header);
    if (note == nullptr) return std::nullopt;
    return NoteAction{
        .starts = header.type == CLAP_EVENT_NOTE_ON,
        .id = noteIdOf(note->note_id, note->channel, note->key),
        .key = static_cast<float>(note->key),
        .velocity = noteVelocity(note->velocity),
    };
}

const clap_event_midi* asMidi(const clap_event_header& header) {
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_MIDI) return nullptr;
    return eventAs<clap_event_midi>(header);
}

} // namespace zelvane
