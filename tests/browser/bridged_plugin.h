#pragma once

#include "plugin/clap_abi.h"
#include "tests/browser/bridge_host.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_library.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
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

// The editor's size in pixels.
struct EditorSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One effect of the plug-in, created, initialised and activated at 48 kHz as
// a host does, driven from the bridge's main thread. It comes either from the
// built library, loaded by path as a DAW loads it, with a host that shows the
// page itself; or from this program's own copy of the plug-in, with a host
// that offers no "clap.webview/3", so the editor opens in the plug-in's own
// view on whatever browser platform the program put in place.
// Audio runs on a thread of its own: a batch of blocks that the caller waits
// for, or a stream of blocks paced at real time until stopped. Parameter
// changes go through the params flush while no audio runs, else as events of
// the next block. Allocates freely; test code.
class BridgedPlugin {
public:
    BridgedPlugin(const std::string& libraryPath, const std::string& idTail, BridgeHost::Send send);
    BridgedPlugin(const clap_plugin_entry& ownEntry, const std::string& idTail);
    ~BridgedPlugin();
    BridgedPlugin(const BridgedPlugin&) = delete;
    BridgedPlugin& operator=(const BridgedPlugin&) = delete;

    std::string name() const;
    std::vector<clap_param_info> params() const;
    std::optional<double> paramValue(clap_id id) const;
    bool setParam(clap_id id, double value);
    // Every report since the last call, in the order the plug-in made them.
    std::vector<ParamReport> takeReports();

    std::optional<std::string> uri() const;
    ServedResource resource(const std::string& path) const;
    bool receive(const std::vector<std::uint8_t>& message);

    // The editor's size as the plug-in asks for it through "clap.gui".
    std::optional<EditorSize> editorSize() const;

    // Opens the plug-in's own view for the windowing `api` as a host does:
    // create, the editor's size, a (never shown) parent window, show.
    bool openView(const char* api);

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
    // Exactly one of `library` and `ownEntry` is set.
    BridgedPlugin(std::unique_ptr<ClapLibrary> library, const clap_plugin_entry* ownEntry,
                  const std::string& idTail, BridgeHost::Send send);

    const clap_plugin_params* paramsExtension() const;
    const clap_plugin_webview* webviewExtension() const;
    void audioThread(int blocks, bool paced, float level);
    void collectReports(const OutputEvents& out);

    std::unique_ptr<ClapLibrary> library_;
    const clap_plugin_entry* ownEntry_;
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
