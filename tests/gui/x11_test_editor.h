#pragma once

#include "plugin/clap_abi.h"
#include "tests/support/bridge_tap_platform.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_test_host.h"
#include "tests/support/host_loop.h"
#include "tests/support/vst3_host_objects.h"
#include "tests/support/x11_host_window.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::test {

// Long enough for a first WebKit start on a loaded machine (about 1.5 s here).
inline constexpr std::chrono::seconds kPageLoad{30};
inline constexpr std::chrono::seconds kPageAnswer{10};

// One instance of an effect, made and initialised through the plug-in's
// entry linked into gui_tests, for a host that offers `offered` (timers
// unless told otherwise), with its editor's "clap.gui".
struct Editor {
    explicit Editor(const std::string& idTail, HostExtensions offered = {.timerSupport = true});

    const clap_plugin* plugin() const { return instance.get(); }
    HostedPlugin hosted() { return {&host, instance.get()}; }

    // As a host opens an embedded editor in a window of the size get_size
    // gave: create, parent, show, and no set_size.
    bool open(const X11HostWindow& window);
    void close() { gui->destroy(plugin()); }

    TestHost host;
    PluginInstance instance;
    const clap_plugin_gui* gui = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Runs `script` in the page, whose last act must be one call of
// _zelvaneTestReport, and waits for that report.
std::optional<std::string> askPage(Editor& editor, const BridgeTap& tap, const std::string& script);

// Opens the editor and waits until the page said "ready" and shows the
// effect's parameters.
void openAndWaitForThePage(Editor& editor, const X11HostWindow& window, const BridgeTap*& tap,
                           BridgeTapPlatform& taps);

// An effect's editor opened in a host window of its size, its page ready.
struct ShownEditor {
    explicit ShownEditor(const std::string& idTail, HostExtensions offered = {.timerSupport = true});

    bool ready() const { return tap != nullptr && tap->pageSentReady(); }

    BridgeTapScope scope;
    Editor editor;
    X11HostWindow window;
    const BridgeTap* tap = nullptr;
};

// Octaver's and Swell's editors in host windows one above the other (an
// editor is wider than 600 pixels, and a window manager raises the window
// clicked over its neighbour), opened one right after the other and then
// both pages waited for, so that the two editors start at once.
struct TwoShownEditors {
    TwoShownEditors();

    bool ready() const { return octaverPage != nullptr && swellPage != nullptr; }
    std::vector<HostedPlugin> hosted() { return {octaver.hosted(), swell.hosted()}; }

    BridgeTapScope scope;
    Editor octaver{"octaver"};
    Editor swell{"swell"};
    X11HostWindow first;
    X11HostWindow second;
    const BridgeTap* octaverPage = nullptr;
    const BridgeTap* swellPage = nullptr;

private:
    void openBoth();
};

// The page drawn in the host's window: hardly any of the host's background
// left, and the many colours of text and dials.
bool pageDrawn(const WindowPicture& picture);
// The page's controls drawn there too: the many shades of their text and
// dials (the page's background alone, while it loads, has about 60).
bool controlsDrawn(const WindowPicture& picture);

// How the page is laid out: its viewport in CSS pixels, the device pixels
// per CSS pixel, whether the whole page, its controls there, fits in it,
// nothing to scroll, and whether every dial is drawn a canvas pixel to a
// device pixel (not stretched up from a smaller scale).
struct PageViewport {
    int width = 0;
    int height = 0;
    double pixelRatio = 0.0;
    bool whole = false;
    bool sharp = false;
    bool operator==(const PageViewport&) const = default;
};
std::optional<PageViewport> pageViewport(Editor& editor, const BridgeTap& tap);

// Waits until the editor's window fills the host's exactly, both at the
// device size of a page laid out as `expected`, and the page is drawn there;
// leaves the picture as `name`.ppm among the artifacts.
void expectTheWholePage(Editor& editor, const BridgeTap& tap, const X11HostWindow& window,
                        const PageViewport& expected, const std::string& name);

// A VST3 host's loop: the timers on its run loop fired about every 10 ms
// until `done` holds or `limit` passes.
bool runVst3Loop(RecordingRunLoop& loop, std::chrono::milliseconds limit, const std::function<bool()>& done);

// Where a test leaves a file for a person to look at: `name` in the build's
// gui-artifacts folder, made if missing.
std::string artifactPath(const std::string& name);

} // namespace zelvane::test
