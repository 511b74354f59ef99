#include "vst3/block_events.h"

#include <algorithm>
#include <cmath>

namespace zelvane::vst3 {

namespace {

// A sample offset a host gave, kept inside the block.
std::uint32_t timeInBlock(int32 offset, int32 frames) {
    if (frames <= 0 || offset <= 0) return 0;
    return static_cast<std::uint32_t>(std::min(offset, frames - 1));
}

clap_event_header headerOf(std::uint16_t type, std::uint32_t size, std::uint32_t time) {
    return clap_event_header{
        .size = size, .time = time, .space_id = CLAP_CORE_EVENT_SPACE_ID, .type = type, .flags = 0};
}

// Visits the points of a queue that are numbers, in queue order, each at
// its time in the block.
template <class Visit>
void forEachPoint(IParamValueQueue& queue, int32 frames, Visit&& visit) {
    const int32 points = queue.getPointCount();
    for (int32 p = 0; p < points; ++p) {
        int32 offset = 0;
        ParamValue normalized = 0.0;
        if (queue.getPoint(p, offset, normalized) != kResultOk || std::isnan(normalized)) continue;
        visit(timeInBlock(offset, frames), normalized);
    }
}

// Visits the points no later point of the queue overrides at the same
// sample: the last of each run of points at one time.
template <class Visit>
void forEachLastingPoint(IParamValueQueue& queue, int32 frames, Visit&& visit) {
    bool held = false;
    std::uint32_t heldTime = 0;
    ParamValue heldValue = 0.0;
    forEachPoint(queue, frames, [&](std::uint32_t time, ParamValue normalized) {
        if (held && time != heldTime) visit(heldTime, heldValue);
        held = true;
        heldTime = time;
        heldValue = normalized;
    });
    if (held) visit(heldTime, heldValue);
}

struct PointCounts {
    std::uint64_t all = 0;
    std::uint64_t lasting = 0;
};

PointCounts countPoints(IParamValueQueue& queue, int32 frames) {
    PointCounts counts;
    std::uint32_t previous = 0;
    forEachPoint(queue, frames, [&](std::uint32_t time, ParamValue) {
        if (counts.all == 0 || time != previous) ++counts.lasting;
        ++counts.all;
        previous = time;
    });
    return counts;
}

// The queue at `index` when it names one of the plug-in's parameters.
IParamValueQueue* queueOf(IParameterChanges& changes, int32 index, const ParamMap& params,
                          const MappedParam*& param) {
    IParamValueQueue* queue = changes.getParameterData(index);
    param = queue != nullptr ? params.find(queue->getParameterId()) : nullptr;
    return param != nullptr ? queue : nullptr;
}

} // namespace

BlockEvents::BlockEvents()
    : events_(kParamCapacity + kNoteCapacity), order_(kParamCapacity + kNoteCapacity),
      list_{
          .ctx = this,
          .size =
              [](const clap_input_events* list) noexcept {
                  return static_cast<std::uint32_t>(static_cast<BlockEvents*>(list->ctx)->count_);
              },
          .get = [](const clap_input_events* list, std::uint32_t index) noexcept -> const clap_event_header* {
              const auto& self = *static_cast<const BlockEvents*>(list->ctx);
              if (index >= self.count_) return nullptr;
              return &self.events_[self.order_[index]].header;
          },
      } {}

void BlockEvents::clear() {
    count_ = 0;
    paramCount_ = 0;
    noteCount_ = 0;
}

bool BlockEvents::push(const Stored& event, std::size_t& taken, std::size_t capacity) {
    if (taken == capacity) {
        ++dropped_;
        return false;
    }
    events_[count_] = event;
    order_[count_] = static_cast<std::uint32_t>(count_);
    ++count_;
    ++taken;
    return true;
}

bool BlockEvents::pushPoint(const MappedParam& param, std::uint32_t time, ParamValue normalized) {
    Stored event;
    event.param = ParamMap::valueEvent(param, normalized, time);
    return push(event, paramCount_, kParamCapacity);
}

void BlockEvents::addParameterChanges(IParameterChanges* changes, const ParamMap& params, int32 frames) {
    if (changes == nullptr) return;
    const int32 queues = changes->getParameterCount();
    PointCounts total;
    std::uint64_t busyQueues = 0;
    for (int32 q = 0; q < queues; ++q) {
        const MappedParam* param = nullptr;
        IParamValueQueue* queue = queueOf(*changes, q, params, param);
        if (queue == nullptr) continue;
        const PointCounts counts = countPoints(*queue, frames);
        total.all += counts.all;
        total.lasting += counts.lasting;
        busyQueues += counts.lasting > 0 ? 1 : 0;
    }
    const std::uint64_t room = kParamCapacity - paramCount_;

    for (int32 q = 0; q < queues; ++q) {
        const MappedParam* param = nullptr;
        IParamValueQueue* queue = queueOf(*changes, q, params, param);
        if (queue == nullptr) continue;
        if (total.all <= room) {
            forEachPoint(*queue, frames, [&](std::uint32_t time, ParamValue normalized) {
                pushPoint(*param, time, normalized);
            });
            continue;
        }
        // Every busy queue keeps its last point; the room left is shared in
        // proportion to the points each has beyond that. The shares add up to
        // the room at most; only more queues than room can overflow it.
        const std::uint64_t lasting = countPoints(*queue, frames).lasting;
        if (lasting == 0) continue;
        std::uint64_t kept = lasting;
        if (total.lasting > room) {
            const std::uint64_t spare = room > busyQueues ? room - busyQueues : 0;
            const std::uint64_t beyondLast = total.lasting - busyQueues;
            kept = 1 + (beyondLast > 0 ? (lasting - 1) * spare / beyondLast : 0);
        }
        // Point `rank` is kept where the running share crosses a whole step:
        // `kept` points, evenly spread, the last among them.
        std::uint64_t rank = 0;
        forEachLastingPoint(*queue, frames, [&](std::uint32_t time, ParamValue normalized) {
            if ((rank + 1) * kept / lasting > rank * kept / lasting) pushPoint(*param, time, normalized);
            ++rank;
        });
    }
}

void BlockEvents::addNotes(IEventList* events, int32 frames) {
    if (events == nullptr) return;
    const int32 total = events->getEventCount();
    for (int32 i = 0; i < total && noteCount_ < kNoteCapacity; ++i) {
        Event in{};
        if (events->getEvent(i, in) != kResultOk || in.busIndex != 0) continue;
        const bool on = in.type == Event::kNoteOnEvent;
        if (!on && in.type != Event::kNoteOffEvent) continue;
        const int16 channel = on ? in.noteOn.channel : in.noteOff.channel;
        const int16 key = on ? in.noteOn.pitch : in.noteOff.pitch;
        const float velocity = on ? in.noteOn.velocity : in.noteOff.velocity;
        const int32 noteId = on ? in.noteOn.noteId : in.noteOff.noteId;
        if (channel < 0 || channel > 15 || key < 0 || key > 127 || !std::isfinite(velocity)) continue;
        Stored event;
        event.note = clap_event_note{
            .header = headerOf(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, sizeof(clap_event_note),
                               timeInBlock(in.sampleOffset, frames)),
            .note_id = noteId < 0 ? -1 : noteId,
            .port_index = 0,
            .channel = channel,
            .key = key,
            .velocity = std::clamp(static_cast<double>(velocity), 0.0, 1.0),
        };
        push(event, noteCount_, kNoteCapacity);
    }
}

void BlockEvents::sort() {
    std::sort(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(count_),
              [this](std::uint32_t a, std::uint32_t b) {
                  const std::uint32_t ta = events_[a].header.time;
                  const std::uint32_t tb = events_[b].header.time;
                  return ta != tb ? ta < tb : a < b;
              });
}

} // namespace zelvane::vst3
