#pragma once

#include "editor/platform/platform.h"
#include "editor/platform/view_frames.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::platform {

// The editor process's side of its socket: the one view it shows, made on
// `platform` and driven by the plug-in's frames; the view's requests and page
// calls go back as frames. A resource is fetched with a round trip that
// waits for the plug-in's answer; frames that arrive meanwhile wait their
// turn. Any fault of the plug-in's frames, or the socket's end, stops it.
// Main thread.
class ViewServer {
public:
    ViewServer(int socket, Platform& platform);
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    // Waits for the plug-in's first frame, which must open the view, tells
    // the plug-in it may go on and makes the view; false when it cannot.
    bool open();
    // Reads what the socket has and handles every whole frame; false once the
    // server has stopped.
    bool onReadable();
    // Handles the frames that arrived during a fetch, then every whole frame
    // already read; false once stopped.
    bool handleWaiting();
    bool running() const { return live; }

    // Called when frames start waiting, so the loop comes back for them.
    std::function<void()> onFramesWaiting;

private:
    bool handle(const std::vector<std::uint8_t>& body);
    std::optional<WebResource> fetch(const std::string& path);
    // Keeps a frame for handleWaiting, and asks the loop to come back for it.
    void wait(std::vector<std::uint8_t> body);
    void call(const std::string& name, const std::vector<ScriptValue>& arguments);
    void send(std::vector<std::uint8_t> frame);
    // Reads once, blocking or not; false at the socket's end or a fault.
    bool readSome(bool block);
    void stop() { live = false; }

    int socket;
    Platform& platform;
    frames::FrameCollector collector;
    std::deque<std::vector<std::uint8_t>> waiting;
    std::unique_ptr<WebViewKit> view;
    bool live = true;
};

} // namespace zelvane::platform
