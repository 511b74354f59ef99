#pragma once

#include "plugin/clap_abi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelvane::test {

// What a plug-in can ask of its host.
enum class HostRequest {
    Restart,
    Process,
    Callback,
    ParamsRescan,
    ParamsClear,
    ParamsFlush,
    LatencyChanged,
    TailChanged,
    WebviewSend,
    TimerRegister,
    TimerUnregister,
    FdRegister,
    FdUnregister,
    GuiClosed,
    GuiResize,
};

// Which host extensions the test host offers.
struct HostExtensions {
    bool params = true;          // "clap.params", for request_flush
    bool latency = true;         // "clap.latency"
    bool tail = true;            // "clap.tail"
    bool webview = false;        // "clap.webview/3", whose send records the page's messages
    bool timerSupport = false;   // "clap.timer-support", whose timers the test fires
    bool posixFdSupport = false; // "clap.posix-fd-support", whose descriptors the test watches
    bool gui = true;             // "clap.gui", whose closed is recorded
    bool log = false;            // "clap.log", whose messages are recorded
};

// A host as a plug-in sees it: a `clap_host` whose callbacks record every
// request the plug-in makes, in order. It answers nothing else: a request
// for a main-thread callback is recorded, and the test calls on_main_thread
// itself; timers and watched descriptors are kept, and the test fires them.
// Main-thread callbacks may be requested from any thread. Single-threaded, like the tests that drive it; it
// must not move while a plug-in holds its `clap_host`.
class TestHost {
public:
    explicit TestHost(HostExtensions offered = {});
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host* clapHost() const { return &host_; }

    std::size_t count(HostRequest request) const;

    // Calls the plug-in's on_timer once for every timer it holds, as a
    // host's loop does when their periods have passed.
    void fireTimers(const clap_plugin* plugin) const;
    // Calls the plug-in's on_fd for every descriptor it watches that is ready.
    void fireFds(const clap_plugin* plugin) const;
    // Whether a main-thread callback was requested since the last call.
    bool takeCallbackRequest();

    HostExtensions offered;
    // Every extension id the plug-in asked for, offered or not.
    std::vector<std::string> extensionQueries;
    // Every request but Callback (which is only counted), in the order the
    // plug-in made them.
    std::vector<HostRequest> requests;
    // The bytes of every webview send, in order.
    std::vector<std::vector<std::uint8_t>> pageMessages;
    // The timers the plug-in holds: id, then period in milliseconds.
    std::map<clap_id, std::uint32_t> timers;
    // The descriptors the plug-in has the host watch, and for what.
    std::map<int, clap_posix_fd_flags> fds;
    // Every was_destroyed of a gui closed, in order.
    std::vector<bool> guiClosings;
    // Every size a gui's request_resize asked for, in order, and what it answers.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
    bool resizesAccepted = true;
    // Every message logged, with its severity, in order.
    std::vector<std::pair<clap_log_severity, std::string>> logged;
    // Timers and descriptors registered or given back while the host was
    // calling the plug-in for one of them: a host's list changed under its walk.
    std::size_t changesWhileFiring = 0;

private:
    static TestHost& of(const clap_host* host);

    clap_host host_;
    clap_host_params params_;
    clap_host_latency latency_;
    clap_host_tail tail_;
    clap_host_webview webview_;
    clap_host_timer_support timerSupport_;
    clap_host_posix_fd_support fdSupport_;
    clap_host_gui gui_;
    clap_host_log log_;
    clap_id nextTimerId_ = 1;
    mutable bool firing_ = false;
    std::atomic<std::size_t> callbackRequests_{0};
    std::size_t callbacksTaken_ = 0;
};

} // namespace zelvane::test
