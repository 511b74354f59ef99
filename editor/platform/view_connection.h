#pragma once

#if defined(__linux__)

#include "editor/platform/view_frames.h"
#include "editor/platform/view_process.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace zelvane::platform {

// The plug-in's end of one editor process's socket. Frames out wait in a
// queue, each dropped once the socket took it whole; frames in are read
// in bounded amounts and handed out one at a time, so no call blocks or runs
// long. The socket's end, a read or write fault, a malformed frame from the
// process or a process that stops reading ends the connection and the
// process. Main thread.
class ViewConnection {
public:
    // The largest frame the process may send: its requests are paths and
    // the page's messages are edits, so a larger one is a fault, which would
    // cost the host's main thread a long time to handle.
    static constexpr std::uint32_t kLargestFrameIn = 1u << 20;
    // The bytes one call of next reads at most.
    static constexpr std::size_t kReadBudget = 1u << 20;
    // Output the process may leave unread before it counts as hung: about a
    // minute of meters; one frame alone may be larger.
    static constexpr std::size_t kMaxUnread = 4u << 20;

    explicit ViewConnection(ViewProcess started);
    ~ViewConnection();
    ViewConnection(const ViewConnection&) = delete;
    ViewConnection& operator=(const ViewConnection&) = delete;

    // Queues one finished frame and writes what the socket takes.
    void send(std::vector<std::uint8_t> frame);
    // Writes what is queued, then hands out the next whole frame that has
    // come, its kind first, reading the socket only when none is left;
    // none when no whole frame is there yet.
    std::optional<std::vector<std::uint8_t>> next();
    // Ends the process (and WebKit's with it); it is reaped off this thread.
    void end() noexcept;

    bool ended() const { return process.socket < 0; }
    // Whoever watches the descriptor has learnt of the end: it turns quiet,
    // so that a host's loop does not spin on it until the view is closed.
    void endSeen() noexcept;
    // Readable while there is something for next to do: input, whole
    // frames already read, room for queued output, or the end, which stays
    // readable until endSeen so that whoever watches it learns of an end
    // found by another view's work. -1 when there is none.
    int descriptor() const { return poller; }

private:
    void flush();
    void watchWrites(bool watch);
    // Keeps workSignal readable exactly while read frames wait or the
    // connection has ended.
    void signalWork(bool work) noexcept;

    ViewProcess process;
    int poller = -1;
    int workSignal = -1;
    bool workSignalled = false;
    bool endKnown = false;
    bool writesWatched = false;
    // Frames the socket has not taken whole yet; of the first, the bytes
    // before frontWritten are written.
    std::deque<std::vector<std::uint8_t>> output;
    std::size_t frontWritten = 0;
    std::size_t unread = 0;
    frames::FrameCollector collector{kLargestFrameIn};
};

} // namespace zelvane::platform

#endif
