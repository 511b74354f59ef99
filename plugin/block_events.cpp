#include "plugin/block_events.h"

#include <cmath>
#include <cstdio>

namespace zelvane {

namespace {

// Bit n set for each event type n that never splits a block.
constexpr std::uint32_t kNoteEventTypes = (1u << CLAP_EVENT_NOTE_ON) | (1u << CLAP_EVENT_NOTE_OFF) |
                                          (1u << CLAP_EVENT_NOTE_CHOKE) |
                                          (1u << CLAP_EVENT_NOTE_EXPRESSION) | (1u << CLAP_EVENT_MIDI);

// MIDI 1.0 channel voice status nibbles.
constexpr std::uint8_t kMidiNoteOff = 0x80;
constexpr std::uint8_t kMidiNoteOn = 0x90;

// MIDI velocities run from 0 to 127.
constexpr double kMidiVelocityScale = 1.0 / 127.0;

// CLAP velocities run from 0 to 1; one that is no number plays silently
// rather than carrying NaN into the audio.
float noteVelocity(double velocity) { return std::isfinite(velocity) ? static_cast<float>(velocity) : 0.0f; }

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
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE)
        return nullptr;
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
    switch (header.type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE: {
        const clap_event_note* note = eventAs<clap_event_note>(header);
        if (note == nullptr) return std::nullopt;
        return NoteAction{
            .starts = header.type == CLAP_EVENT_NOTE_ON,
            .id = noteIdOf(note->note_id, note->channel, note->key),
            .key = static_cast<float>(note->key),
            .velocity = noteVelocity(note->velocity),
        };
    }
    case CLAP_EVENT_MIDI: {
        const clap_event_midi* midi = eventAs<clap_event_midi>(header);
        if (midi == nullptr) return std::nullopt;
        const std::uint8_t status = midi->data[0];
        const std::uint8_t kind = status & 0xF0;
        if (kind != kMidiNoteOn && kind != kMidiNoteOff) return std::nullopt;
        const std::int32_t key = midi->data[1];
        return NoteAction{
            .starts = kind == kMidiNoteOn,
            .id = noteIdOf(-1, status & 0x0F, key),
            .key = static_cast<float>(key),
            .velocity = static_cast<float>(midi->data[2] * kMidiVelocityScale),
        };
    }
    default:
        return std::nullopt;
    }
}

} // namespace zelvane
