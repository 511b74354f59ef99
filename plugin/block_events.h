#pragma once

#include "plugin/clap_abi.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace zelvane {

// How a host's input events shape one audio block: parameter and other events
// split it where they take effect, note and MIDI events never do. Events whose
// header claims less than their record's size, and events a list fails to
// hand over, are never read past their header.

// Note on, off, choke, expression and MIDI of the core space: {0, 1, 2, 4, 10}.
bool isNoteEvent(const clap_event_header& header);

// The event as a parameter value, or null when it is none or is cut short.
const clap_event_param_value* asParamValue(const clap_event_header& header);

// Writes the five "header->..." lines of an event no callback handles to
// standard output.
void printEventHeader(const clap_event_header& header);

// Walks one block of `frames` samples and the input list `in` (null: no
// events) in list order, calling on `handler`:
//   note(header, offset)         a note or MIDI event, offset = time − block position
//   subBlock(start, length)      a run of samples before the next split, length > 0
//   paramValue(event)            a parameter value, after the samples before it
//   unhandled(header)            any other core event, after the samples before it
// An event's time is taken as no earlier than the block position and no later
// than the block's end, so every event is visited, also those of a block of
// 0 frames and those after one timed beyond the end.
template <class Handler>
void walkBlockEvents(const clap_input_events* in, std::uint32_t frames, Handler& handler) {
    const std::uint32_t count = in ? in->size(in) : 0;
    std::uint32_t position = 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        const clap_event_header* event = in->get(in, index);
        if (event == nullptr) continue;
        if (isNoteEvent(*event)) {
            handler.note(*event, std::int64_t(event->time) - std::int64_t(position));
            continue;
        }
        const std::uint32_t split = std::clamp(event->time, position, frames);
        if (split > position) {
            handler.subBlock(position, split - position);
            position = split;
        }
        if (event->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        if (event->type != CLAP_EVENT_PARAM_VALUE) {
            handler.unhandled(*event);
        } else if (const clap_event_param_value* value = asParamValue(*event)) {
            handler.paramValue(*value);
        }
    }
    if (frames > position) handler.subBlock(position, frames - position);
}

// The parameter callback's walk: every parameter value of the core space to
// paramValue, every other core event to unhandled, in list order; no audio.
template <class Handler>
void walkFlushEvents(const clap_input_events* in, Handler& handler) {
    const std::uint32_t count = in ? in->size(in) : 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        const clap_event_header* event = in->get(in, index);
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        if (event->type != CLAP_EVENT_PARAM_VALUE) {
            handler.unhandled(*event);
        } else if (const clap_event_param_value* value = asParamValue(*event)) {
            handler.paramValue(*value);
        }
    }
}

// What a CLAP note event asks of an effect that plays notes: start a note, or
// end every note with that id.
struct NoteAction {
    bool starts;
    std::int64_t id;
    float key;
    float velocity;
};

// A note's id: the host's note id when it gives one, else one derived from
// channel and key, the same as a MIDI note's, so that either kind of event
// can end a note the other started.
std::int64_t noteIdOf(std::int32_t noteId, std::int32_t channel, std::int32_t key);

// The action of a CLAP note on, off or choke; empty for every other event
// and for events cut short.
std::optional<NoteAction> noteActionOf(const clap_event_header& header);

// The event as a MIDI message, or null when it is none or is cut short.
const clap_event_midi* asMidi(const clap_event_header& header);

} // namespace zelvane
