// zelvane.clap as a Linux host loads it, each case in a process of its own
// (gtest's exit tests run it anew), so what the case finds loaded is what
// the case loaded.
#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/host_loop.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/x11_host_window.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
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
    const bool passed = !::testing::Test::HasFailure();
    std::fprintf(stderr, "%s: %s\n", what, passed ? "held" : "failed");
    std::exit(passed ? 0 : 1);
}

const clap_plugin_gui& guiOf(const test::LoadedPlugin& plugin) {
    return *plugin.instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
}

// The editor opened in `window` as a host opens it; true once the page is
// drawn there.
bool openAndSeeThePage(test::LoadedPlugin& plugin, const X11HostWindow& window) {
    const clap_plugin_gui& gui = guiOf(plugin);
    std::uint32_t width = 0, height = 0;
    const clap_window parent = window.clapWindow();
    if (!gui.create(plugin.plugin(), CLAP_WINDOW_API_X11, false) ||
        !gui.get_size(plugin.plugin(), &width, &height) || !gui.set_size(plugin.plugin(), width, height) ||
        !gui.set_parent(plugin.plugin(), &parent)) {
        return false;
    }
    return test::runHostLoop({{&plugin.host, plugin.plugin()}}, kPageLoad, [&] {
        const test::WindowPicture picture = window.picture();
        return picture.shareOf(X11HostWindow::kBackground) < 0.02 && picture.colourCount() > 20;
    });
}

// Every effect loaded, listed, made and asked about its editor, as a host's
// scan does: no GTK, no WebKit.
TEST(ShippedLibrary, AScanLoadsNeitherGtkNorWebKit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const std::string& tail : test::kEffectIdTails) {
                test::LoadedPlugin plugin(tail, {.timerSupport = true});
                EXPECT_TRUE(guiOf(plugin).is_api_supported(plugin.plugin(), CLAP_WINDOW_API_X11, false));
            }
            for (const char* soname : {"libgtk-3.so.0", "libwebkit2gtk-4.1.so.0"})
                EXPECT_FALSE(loaded(soname)) << soname;
            finish("no GTK after a scan");
        },
        ::testing::ExitedWithCode(0), "held");
}

// GTK holds callbacks into the library once its editor opened: a host's
// dlclose must not unmap it, and a library loaded again opens its editor.
TEST(ShippedLibrary, StaysLoadedOnceItsEditorOpened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int load = 0; load < 2; ++load) {
                auto plugin = std::make_unique<test::LoadedPlugin>(
                    "octaver", test::HostExtensions{.timerSupport = true});
                X11HostWindow window(500, 300);
                EXPECT_TRUE(openAndSeeThePage(*plugin, window)) << "load " << load;
                window.picture().writePpm(std::string(ZELVANE_GUI_ARTIFACTS) + "/shipped-library-" +
                                          std::to_string(load) + ".ppm");
                guiOf(*plugin).destroy(plugin->plugin());
                plugin.reset();
            }
            finish("reopened after unload");
        },
        ::testing::ExitedWithCode(0), "held");
}

// The plug-in without its editor: no view, and audio as ever.
void expectNoEditorAndWorkingAudio() {
    test::LoadedPlugin plugin("octaver", {.timerSupport = true});
    X11HostWindow window(500, 300);
    EXPECT_FALSE(guiOf(plugin).create(plugin.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(guiOf(plugin).is_api_supported(plugin.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(guiOf(plugin).show(plugin.plugin()));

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

TEST(ShippedLibrary, WithoutWebKitGtkTheEditorIsRefusedAndAudioRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Read by the dynamic loader of the exit test's new process.
    setenv("LD_LIBRARY_PATH", brokenWebKitFolder().c_str(), 1);
    EXPECT_EXIT(
        {
            expectNoEditorAndWorkingAudio();
            finish("no WebKitGTK");
        },
        ::testing::ExitedWithCode(0), "held");
    unsetenv("LD_LIBRARY_PATH");
}

// GTK 2 or GTK 4 in the host's process cannot live beside GTK 3.
TEST(ShippedLibrary, AnotherGtkInTheHostRefusesTheEditorAndAudioRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* otherGtk : {"libgtk-x11-2.0.so.0", "libgtk-4.so.1"}) {
        EXPECT_EXIT(
            {
                EXPECT_NE(dlopen(otherGtk, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
                expectNoEditorAndWorkingAudio();
                finish(otherGtk);
            },
            ::testing::ExitedWithCode(0), "held")
            << otherGtk;
    }
}

// Without Mesa's drivers WebKit would abort the host: the view is refused.
TEST(ShippedLibrary, WithoutAWorkingGlTheEditorIsRefusedAndAudioRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("LIBGL_DRIVERS_PATH", "/nonexistent", 1);
    EXPECT_EXIT(
        {
            expectNoEditorAndWorkingAudio();
            finish("no GL");
        },
        ::testing::ExitedWithCode(0), "held");
    unsetenv("LIBGL_DRIVERS_PATH");
}

} // namespace
} // namespace zelvane
