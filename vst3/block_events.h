#pragma once

#include "plugin/clap_abi.h"
#include "vst3/param_map.h"
#include "vst3/vst3_abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane::vst3 {

// The CLAP input events of one VST3 process call: the points of the
// parameter queues as value events at their own sample offsets, and note on
// and off events, ordered by time (host order within a time). Room is fixed
// when built, so the audio thread allocates nothing; parameter points and
// notes have rooms of their own, so that dense automation never crowds notes
// out. Points that do not all fit are thinned inside their queues (see
// addParameterChanges), never dropped at a queue's end. Whatever a host hands
// over that names no parameter, lies outside the block or is no number is
// left out.
class BlockEvents {
public:
    static constexpr std::size_t kParamCapacity = 4096;
    static constexpr std::size_t kNoteCapacity = 1024;

    BlockEvents();
    BlockEvents(const BlockEvents&) = delete;
    BlockEvents& operator=(const BlockEvents&) = delete;

    void clear();
    // `frames` is the block's length; 0 for a parameter flush, whose events
    // all take time 0. When the points do not fit, a point that a later point
    // of its queue overrides at the same sample goes first; when that is not
    // enough, each queue keeps an even spread of its points in proportion to
    // their number, always with its last one: every parameter ends the block
    // at the last value its queue sent.
    void addParameterChanges(IParameterChanges* changes, const ParamMap& params, int32 frames);
    // Note events of event bus 0.
    void addNotes(IEventList* events, int32 frames);
    // Orders the events by time; call before handing the list over.
    void sort();

    const clap_input_events* list() const { return &list_; }
    std::size_t size() const { return count_; }
    // Events left out because their room was full.
    std::size_t dropped() const { return dropped_; }

private:
    union Stored {
        clap_event_header header;
        clap_event_param_value param;
        clap_event_note note;
    };

    bool push(const Stored& event, std::size_t& taken, std::size_t capacity);
    bool pushPoint(const MappedParam& param, std::uint32_t time, ParamValue normalized);

    std::vector<Stored> events_;
    std::vector<std::uint32_t> order_;
    std::size_t count_ = 0;
    std::size_t paramCount_ = 0;
    std::size_t noteCount_ = 0;
    std::size_t dropped_ = 0;
    clap_input_events list_;
};

} // namespace zelvane::vst3
