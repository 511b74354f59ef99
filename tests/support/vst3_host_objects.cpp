#include "tests/support/vst3_host_objects.h"

#include <algorithm>

namespace zelvane::test {

using namespace vst3;

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    if (position >= failAt) return kResultFalse;
    std::size_t count = std::min(
        {static_cast<std::size_t>(numBytes), maxPerRead, bytes.size() - position, failAt - position});
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count,
                static_cast<std::uint8_t*>(buffer));
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead =
            static_cast<int32>(overclaims ? count + static_cast<std::size_t>(numBytes) + 1 : count);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    const std::size_t count = std::min(static_cast<std::size_t>(numBytes), maxPerWrite);
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    if (position + count > bytes.size()) bytes.resize(position + count);
    std::copy_n(in, count, bytes.begin() + static_cast<std::ptrdiff_t>(position));
    position += count;
    if (numBytesWritten != nullptr) *numBytesWritten = static_cast<int32>(count);
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    const int64 base = mode == kIBSeekSet   ? 0
                       : mode == kIBSeekCur ? static_cast<int64>(position)
                                            : static_cast<int64>(bytes.size());
    const int64 target = base + pos;
    if (target < 0 || target > static_cast<int64>(bytes.size())) return kInvalidArgument;
    position = static_cast<std::size_t>(target);
    if (result != nullptr) *result = target;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

tresult ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return kInvalidArgument;
    sampleOffset = points[static_cast<std::size_t>(index)].first;
    value = points[static_cast<std::size_t>(index)].second;
    return kResultOk;
}

tresult ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    index = static_cast<int32>(points.size());
    points.emplace_back(sampleOffset, value);
    return kResultOk;
}

void ParameterChanges::add(ParamID id, int32 offset, ParamValue value) {
    int32 index = 0;
    addParameterData(id, index)->addPoint(offset, value, index);
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= queues.size()) return nullptr;
    return queues[static_cast<std::size_t>(index)].get();
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (std::size_t i = 0; i < queues.size(); ++i) {
        if (queues[i]->id == id) {
            index = static_cast<int32>(i);
            return queues[i].get();
        }
    }
    index = static_cast<int32>(queues.size());
    queues.push_back(std::make_unique<ParamQueue>(id));
    return queues.back().get();
}

void EventList::addNote(bool on, int32 offset, int16 pitch, float velocity, int32 noteId, int32 busIndex) {
    Event event{};
    event.busIndex = busIndex;
    event.sampleOffset = offset;
    if (on) {
        event.type = Event::kNoteOnEvent;
        event.noteOn = NoteOnEvent{.channel = 0,
                                   .pitch = pitch,
                                   .tuning = 0.0f,
                                   .velocity = velocity,
                                   .length = 0,
                                   .noteId = noteId};
    } else {
        event.type = Event::kNoteOffEvent;
        event.noteOff = NoteOffEvent{
            .channel = 0, .pitch = pitch, .velocity = velocity, .noteId = noteId, .tuning = 0.0f};
    }
    events.push_back(event);
}

tresult EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || static_cast<std::size_t>(index) >= events.size()) return kInvalidArgument;
    e = events[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& e) {
    events.push_back(e);
    return kResultOk;
}

tresult RecordingHandler::beginEdit(ParamID id) {
    calls.push_back({Call::Kind::Begin, id, 0.0, 0});
    return kResultOk;
}

tresult RecordingHandler::performEdit(ParamID id, ParamValue valueNormalized) {
    calls.push_back({Call::Kind::Perform, id, valueNormalized, 0});
    return kResultOk;
}

tresult RecordingHandler::endEdit(ParamID id) {
    calls.push_back({Call::Kind::End, id, 0.0, 0});
    return kResultOk;
}

tresult RecordingHandler::restartComponent(int32 flags) {
    calls.push_back({Call::Kind::Restart, 0, 0.0, flags});
    return kResultOk;
}

std::size_t RecordingHandler::restartsWith(int32 flags) const {
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [flags](const Call& call) {
        return call.kind == Call::Kind::Restart && (call.flags & flags) == flags;
    }));
}

tresult RecordingRunLoop::registerTimer(ITimerHandler* handler, uint64 milliseconds) {
    if (handler == nullptr) return kInvalidArgument;
    if (firing_) ++changesWhileFiring;
    handler->addRef();
    timers[handler] = milliseconds;
    return kResultOk;
}

tresult RecordingRunLoop::unregisterTimer(ITimerHandler* handler) {
    if (firing_) ++changesWhileFiring;
    if (timers.erase(handler) == 0) return kInvalidArgument;
    handler->release();
    return kResultOk;
}

void RecordingRunLoop::fireAll() {
    // A call may give a timer back; the copy keeps the walk valid.
    const auto registered = timers;
    firing_ = true;
    for (const auto& [handler, period] : registered) handler->onTimer();
    firing_ = false;
}

tresult RecordingPlugFrame::queryInterface(const TUID iid, void** obj) {
    if (obj != nullptr && std::memcmp(iid, kIRunLoopIid.data(), 16) == 0) {
        runLoop.addRef();
        *obj = static_cast<IRunLoop*>(&runLoop);
        return kResultOk;
    }
    return HostObject::queryInterface(iid, obj);
}

tresult RecordingPlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr) return kInvalidArgument;
    resizes.push_back(*newSize);
    return view->onSize(newSize);
}

} // namespace zelvane::test
