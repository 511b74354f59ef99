#pragma once

#include "plugin/clap_abi.h"
#include "tests/browser/bridge_host.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_library.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelvane::test {

// What the plug-in reported to the host about one parameter.
struct ParamReport {
    enum class Kind { gestureBegin, value, gestureEnd };
    Kind kind;
    clap_id id;
    double value; // for value reports
};

// A page resource as the plug-in's webview table served it.
struct ServedResource {
    bool found = false;
    std::string mime;
    std::vector<std::uint8_t> bytes;
};

// One effect of the built plug-in, loaded, created, initialised and
// activated at 48 kHz as a host does, driven from the bridge's main thread.
// Audio runs on a thread of its own: a batch of blocks that the caller waits
// for, or a stream of blocks paced at real time until stopped. Parameter
// changes go through the params flush while no audio runs, else as events of
// the next block. Allocates freely; test code.
class PluginSession {
public:
    PluginSession(const std::string& libraryPath, const std::string& idTail, BridgeHost::Send send);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    std::string name() const;
    std::vector<clap_param_info> params() const;
    std::optional<double> paramValue(clap_id id) const;
    bool setParam(clap_id id, double value);
    // Every report since the last call, in the order the plug-in made them.
    std::vector<ParamReport> takeReports();

    std::optional<std::string> uri() const;
    ServedResource resource(const std::string& path) const;
    bool receive(const std::vector<std::uint8_t>& message);

    // Answers the plug-in's requests for a main-thread callback and, while no
    // audio runs, for a parameter flush.
    void runMainThreadWork();

    // Runs `count` blocks as fast as they go and returns when they are done.
    void processBlocks(int count);
    // Starts or stops the real-time stream of blocks of noise at `level`.
    void startAudio(float level);
    void stopAudio();

    static constexpr double kSampleRate = 48000.0;
    static constexpr std::uint32_t kBlockFrames = 256;

private:
    const clap_plugin_params* paramsExtension() const;
    const clap_plugin_webview* webviewExtension() const;
    void audioThread(int blocks, bool paced, float level);
    void collectReports(const OutputEvents& out);

    ClapLibrary library_;
    BridgeHost host_;
    const clap_plugin* plugin_ = nullptr;

    std::thread audio_;
    std::atomic<bool> audioRunning_{false};
    std::atomic<bool> stopRequested_{false};
    std::vector<float> noise_;

    std::mutex mutex_;
    std::condition_variable applied_;
    std::vector<clap_event_param_value> pendingEvents_;
    std::uint64_t eventsQueued_ = 0;
    std::uint64_t eventsApplied_ = 0;
    std::vector<ParamReport> reports_;
};

} // namespace zelvane::test
