#pragma once

#include "vst3/vst3_abi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zelvane::test {

// A host object the test owns: it answers its own interface and FUnknown
// and counts references without ever deleting itself, so a test can check
// that the plug-in gave back what it took.
template <class Interface, const vst3::Uid& kIid>
class HostObject : public Interface {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
        if (obj == nullptr) return vst3::kInvalidArgument;
        if (std::memcmp(iid, kIid.data(), 16) == 0 || std::memcmp(iid, vst3::kFUnknownIid.data(), 16) == 0) {
            ++references;
            *obj = static_cast<Interface*>(this);
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++references); }
    vst3::uint32 release() override { return static_cast<vst3::uint32>(--references); }

    int references = 1;
};

// A host's state stream in memory. Reads deliver at most `maxPerRead` bytes
// and fail once `failAt` bytes were delivered; writes take at most
// `maxPerWrite` bytes per call.
class MemoryStream : public HostObject<vst3::IBStream, vst3::kIBStreamIid> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> content) : bytes(std::move(content)) {}

    vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
    vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult tell(vst3::int64* pos) override;

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t maxPerRead = std::numeric_limits<std::size_t>::max();
    std::size_t maxPerWrite = std::numeric_limits<std::size_t>::max();
    std::size_t failAt = std::numeric_limits<std::size_t>::max();
    // Set to make read claim more bytes than were asked for.
    bool overclaims = false;
};

// One parameter's points in a block.
class ParamQueue : public HostObject<vst3::IParamValueQueue, vst3::kIParamValueQueueIid> {
public:
    explicit ParamQueue(vst3::ParamID parameter) : id(parameter) {}

    vst3::ParamID getParameterId() override { return id; }
    vst3::int32 getPointCount() override { return static_cast<vst3::int32>(points.size()); }
    vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

    vst3::ParamID id;
    std::vector<std::pair<vst3::int32, vst3::ParamValue>> points;
};

// A block's parameter changes, one queue per parameter in the order added.
class ParameterChanges : public HostObject<vst3::IParameterChanges, vst3::kIParameterChangesIid> {
public:
    // Adds a point to the parameter's queue, making the queue if needed.
    void add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);

    vst3::int32 getParameterCount() override { return static_cast<vst3::int32>(queues.size()); }
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

    // Stable addresses: the plug-in holds queue pointers during a call.
    std::vector<std::unique_ptr<ParamQueue>> queues;
};

// A block's events.
class EventList : public HostObject<vst3::IEventList, vst3::kIEventListIid> {
public:
    void addNote(bool on, vst3::int32 offset, vst3::int16 pitch, float velocity, vst3::int32 noteId = -1,
                 vst3::int32 busIndex = 0);

    vst3::int32 getEventCount() override { return static_cast<vst3::int32>(events.size()); }
    vst3::tresult getEvent(vst3::int32 index, vst3::Event& e) override;
    vst3::tresult addEvent(vst3::Event& e) override;

    std::vector<vst3::Event> events;
};

// The host's component handler, recording every call in order.
class RecordingHandler : public HostObject<vst3::IComponentHandler, vst3::kIComponentHandlerIid> {
public:
    struct Call {
        enum class Kind { Begin, Perform, End, Restart } kind;
        vst3::ParamID id;
        vst3::ParamValue value; // performEdit's value
        vst3::int32 flags;      // restartComponent's flags
    };

    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(vst3::int32 flags) override;

    // How many restarts carried all of `flags`.
    std::size_t restartsWith(vst3::int32 flags) const;

    std::vector<Call> calls;
};

// A Linux host's run loop that keeps the timers registered on it for the
// test to fire, holding a reference to each while registered.
class RecordingRunLoop : public HostObject<vst3::IRunLoop, vst3::kIRunLoopIid> {
public:
    vst3::tresult registerEventHandler(vst3::IEventHandler*, int) override { return vst3::kNotImplemented; }
    vst3::tresult unregisterEventHandler(vst3::IEventHandler*) override { return vst3::kNotImplemented; }
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds) override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;
    // Calls every timer once, as a host's loop does when their periods have passed.
    void fireAll();

    std::map<vst3::ITimerHandler*, vst3::uint64> timers;
    // Timers registered or given back while the loop was calling one: its
    // list changed under its walk.
    std::size_t changesWhileFiring = 0;

private:
    bool firing_ = false;
};

// An editor's frame, offering the run loop as Linux hosts do. A resize the
// view asks for is recorded and, as a host does, given back to the view
// through onSize.
class RecordingPlugFrame : public HostObject<vst3::IPlugFrame, vst3::kIPlugFrameIid> {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    RecordingRunLoop runLoop;
    std::vector<vst3::ViewRect> resizes;
};

} // namespace zelvane::test
