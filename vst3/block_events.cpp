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

} // namespace

BlockEvents::BlockEvents()
    : events_(kCapacity),
      order_(kCapacity), list_{
                             .ctx = this,
                             .size =
                                 [](const clap_input_events* list) noexcept {
                                     return static_cast<std::uint32_t>(
                                         static_cast<BlockEvents*>(list->ctx)->count_);
                                 },
                             .get = [](const clap_input_events* list,
                                       std::uint32_t index) noexcept -> const clap_event_header* {
                                 const auto& self = *static_cast<const BlockEvents*>(list->ctx);
                                 if (index >= self.count_) return nullptr;
                                 return &self.events_[self.order_[index]].header;
                             },
                         } {}

bool BlockEvents::push(const Stored& event) {
    if (count_ == kCapacity) {
        ++dropped_;
        return false;
    }
    events_[count_] = event;
    order_[count_] = static_cast<std::uint32_t>(count_);
    ++count_;
    return true;
}

void BlockEvents::addParameterChanges(IParameterChanges* changes, const ParamMap& params, int32 frames) {
    if (changes == nullptr) return;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues && count_ < kCapacity; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr) continue;
        const MappedParam* param = params.find(queue->getParameterId());
        if (param == nullptr) continue;
        const int32 points = queue->getPointCount();
        for (int32 p = 0; p < points; ++p) {
            int32 offset = 0;
            ParamValue normalized = 0.0;
            if (queue->getPoint(p, offset, normalized) != kResultOk || std::isnan(normalized)) continue;
            Stored event;
            event.param = ParamMap::valueEvent(*param, normalized, timeInBlock(offset, frames));
            if (!push(event)) return;
        }
    }
}

void BlockEvents::addNotes(IEventList* events, int32 frames) {
    if (events == nullptr) return;
    const int32 total = events->getEventCount();
    for (int32 i = 0; i < total && count_ < kCapacity; ++i) {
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
        push(event);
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
