// zelvane.clap as a Linux host loads it, each case in a process of its own
// (gtest's exit tests run it anew), so what the case finds loaded is what
// the case loaded.
#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/exit_test.h"
#include "tests/support/host_loop.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/process_census.h"
#include "tests/support/x11_host_window.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace zelvane {
namespace {

using namespace std::chrono_literals;
using test::X11HostWindow;

constexpr auto kPageLoad = 30s;

bool loaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// Ends the process running an exit test: 0 when its checks held.
[[noreturn]] void finish(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, ::testing::Test::HasFailure() ? "failed" : "held");
    test::endExitTest();
}

const clap_plugin_gui& guiOf(const test::LoadedPlugin& plugin) {
    return *plugin.instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
}

// The editor's size, as a host asks for it before it makes its window.
std::unique_ptr<X11HostWindow> windowFor(const test::LoadedPlugin& plugin) {
    std::uint32_t width = 0, height = 0;
    EXPECT_TRUE(guiOf(plugin).get_size(plugin.plugin(), &width, &height));
    return std::make_unique<X11HostWindow>(static_cast<int>(width), static_cast<int>(height));
}

// The editor opened in `window` as a host opens it (create, parent, show);
// true once the page is drawn there.
bool openAndSeeThePage(test::LoadedPlugin& plugin, const X11HostWindow& window) {
    const clap_plugin_gui& gui = guiOf(plugin);
    const clap_window parent = window.clapWindow();
    if (!gui.create(plugin.plugin(), CLAP_WINDOW_API_X11, false) ||
        !gui.set_parent(plugin.plugin(), &parent) || !gui.show(plugin.plugin())) {
        return false;
    }
    return test::runHostLoop({{&plugin.host, plugin.plugin()}}, kPageLoad, [&] {
        const test::WindowPicture picture = window.picture();
        return picture.shareOf(X11HostWindow::kBackground) < 0.02 && picture.colourCount() > 20;
    });
}

// Every effect loaded, listed, made and asked about its editor, as a host's
// scan does with a stand-in host that offers nothing: the editor is
// offered, and neither GTK nor WebKit is loaded.
TEST(ShippedLibrary, AScanOffersTheEditorAndLoadsNeitherGtkNorWebKit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const std::string& tail : test::kEffectIdTails) {
                test::LoadedPlugin plugin(tail,
                                          {.params = false, .latency = false, .tail = false, .gui = false});
                const clap_plugin_gui& gui = guiOf(plugin);
                EXPECT_TRUE(gui.is_api_supported(plugin.plugin(), CLAP_WINDOW_API_X11, false)) << tail;
                const char* api = nullptr;
                bool floating = true;
                ASSERT_TRUE(gui.get_preferred_api(plugin.plugin(), &api, &floating));
                EXPECT_TRUE(gui.is_api_supported(plugin.plugin(), api, floating)) << api;
            }
            for (const char* soname : {"libgtk-3.so.0", "libwebkit2gtk-4.1.so.0"})
                EXPECT_FALSE(loaded(soname)) << soname;
            finish("editor offered, no GTK after a scan");
        },
        ::testing::ExitedWithCode(0), "held");
}

// The children of this process that have not ended.
std::size_t liveChildren() {
    const std::vector<pid_t> children = test::childProcesses();
    return static_cast<std::size_t>(std::count_if(children.begin(), children.end(), test::processAlive));
}

// Whether every child of this process ends within `limit`.
bool childrenEndWithin(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (liveChildren() > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// A host unloads a plug-in whose editor is open: the editor's process ends
// with it, a library loaded again opens its editor, and the library leaves
// none of its descriptors behind (the program's image among them). The
// editor's process, killed a moment before the unload, may still be on its
// way out then: what is left of it is the host's to reap.
TEST(ShippedLibrary, UnloadingEndsTheEditorsProcessAndALaterLoadOpensItAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<std::size_t> descriptors;
            for (int load = 0; load < 4; ++load) {
                auto plugin = std::make_unique<test::LoadedPlugin>("octaver");
                const std::unique_ptr<X11HostWindow> window = windowFor(*plugin);
                EXPECT_TRUE(openAndSeeThePage(*plugin, *window)) << "load " << load;
                window->picture().writePpm(std::string(ZELVANE_GUI_ARTIFACTS) + "/shipped-library-" +
                                           std::to_string(load) + ".ppm");
                EXPECT_EQ(liveChildren(), 1u);
                plugin.reset();
                EXPECT_TRUE(childrenEndWithin(kPageLoad)) << "load " << load;
                descriptors.push_back(openDescriptors());
            }
            EXPECT_EQ(descriptors.front(), descriptors.back());
            finish("reopened after unload");
        },
        ::testing::ExitedWithCode(0), "held");
}

// The plug-in whose editor cannot show a page: the host hears its window is
// gone, no process is left, and audio runs as ever.
void expectEditorClosedAndWorkingAudio() {
    test::LoadedPlugin plugin("octaver", {.timerSupport = true});
    const std::unique_ptr<X11HostWindow> window = windowFor(plugin);
    const clap_plugin_gui& gui = guiOf(plugin);
    const clap_window parent = window->clapWindow();
    if (gui.create(plugin.plugin(), CLAP_WINDOW_API_X11, false)) {
        EXPECT_TRUE(gui.set_parent(plugin.plugin(), &parent));
        EXPECT_TRUE(test::runHostLoop({{&plugin.host, plugin.plugin()}}, kPageLoad,
                                      [&] { return !plugin.host.guiClosings.empty(); }));
        EXPECT_EQ(plugin.host.guiClosings, std::vector<bool>{true});
        EXPECT_FALSE(gui.show(plugin.plugin()));
    }
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageLoad));

    const clap_plugin* instance = plugin.plugin();
    ASSERT_TRUE(instance->activate(instance, 48000.0, 1, 256));
    ASSERT_TRUE(instance->start_processing(instance));
    test::AudioBlock block(2, 256);
    double energy = 0.0;
    for (int index = 0; index < 200; ++index) {
        std::vector<float> tone(256);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 *
                                                         double(index * 256 + int(i)) / 48000.0));
        block.setInput(tone);
        ASSERT_EQ(instance->process(instance, &block.process(nullptr, nullptr)), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE(block.outputsFinite());
        for (const float sample : block.outputSamples()) energy += double(sample) * double(sample);
    }
    EXPECT_GT(energy, 1.0);
    instance->stop_processing(instance);
    instance->deactivate(instance);
}

// A folder holding a file under WebKitGTK's soname that is no library: put
// first on the library path, the dynamic loader stops there.
std::string brokenWebKitFolder() {
    const std::filesystem::path folder = std::filesystem::path(ZELVANE_GUI_ARTIFACTS) / "no-webkitgtk";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "libwebkit2gtk-4.1.so.0") << "not a library\n";
    return folder.string();
}

// Hosts that carry their own libraries (Ardour's own GTK 2 and GLib) set a
// library path for themselves: it must not reach the editor's process.
TEST(ShippedLibrary, TheHostsLibraryPathDoesNotReachTheEditor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("LD_LIBRARY_PATH", brokenWebKitFolder().c_str(), 1);
    EXPECT_EXIT(
        {
            test::LoadedPlugin plugin("octaver");
            const std::unique_ptr<X11HostWindow> window = windowFor(plugin);
            EXPECT_TRUE(openAndSeeThePage(plugin, *window));
            finish("editor opened");
        },
        ::testing::ExitedWithCode(0), "held");
    unsetenv("LD_LIBRARY_PATH");
}

// With no X display named, create answers false at once; the api stays
// offered, and no process is started.
TEST(ShippedLibrary, WithoutADisplayCreateRefuses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            test::LoadedPlugin plugin("octaver");
            const clap_plugin_gui& gui = guiOf(plugin);
            EXPECT_TRUE(gui.is_api_supported(plugin.plugin(), CLAP_WINDOW_API_X11, false));
            EXPECT_FALSE(gui.create(plugin.plugin(), CLAP_WINDOW_API_X11, false));
            EXPECT_TRUE(test::childProcesses().empty());
            finish("no display");
        },
        ::testing::ExitedWithCode(0), "held");
}

// Without Mesa's drivers WebKit would abort: only the editor's process ends.
TEST(ShippedLibrary, WithoutAWorkingGlTheEditorClosesAndAudioRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("LIBGL_DRIVERS_PATH", "/nonexistent", 1);
    EXPECT_EXIT(
        {
            expectEditorClosedAndWorkingAudio();
            finish("no GL");
        },
        ::testing::ExitedWithCode(0), "held");
    unsetenv("LIBGL_DRIVERS_PATH");
}

} // namespace
} // namespace zelvane
