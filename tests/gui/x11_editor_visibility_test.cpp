// The Linux editor as the user sees it come and go: what the host's window
// shows while the page opens, and what the editor costs while the host's
// window cannot be seen.
#include "plugin/clap_abi.h"
#include "tests/support/bridge_tap_platform.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_test_host.h"
#include "tests/support/host_loop.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" const zelvane::clap_plugin_entry clap_entry;

namespace zelvane {
namespace {

using namespace std::chrono_literals;
using test::X11HostWindow;

constexpr auto kPageLoad = 30s;

const clap_plugin_factory& factory() {
    clap_entry.init("");
    return *static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

struct Editor {
    explicit Editor(const std::string& idTail)
        : host({.timerSupport = true}), instance(&factory(), host, test::pluginId(idTail)) {
        EXPECT_TRUE(instance->init(instance.get()));
        gui = instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
        gui->get_size(instance.get(), &width, &height);
    }
    const clap_plugin* plugin() const { return instance.get(); }
    test::HostedPlugin hosted() { return {&host, instance.get()}; }
    bool open(const X11HostWindow& window) {
        const clap_window parent = window.clapWindow();
        return gui->create(plugin(), CLAP_WINDOW_API_X11, false) && gui->set_parent(plugin(), &parent) &&
               gui->show(plugin());
    }
    void close() { gui->destroy(plugin()); }

    test::TestHost host;
    test::PluginInstance instance;
    const clap_plugin_gui* gui = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::string artifactPath(const std::string& name) {
    std::filesystem::create_directories(ZELVANE_GUI_ARTIFACTS);
    return std::string(ZELVANE_GUI_ARTIFACTS) + "/" + name;
}

// The page drawn in the host's window: hardly any of the host's background
// left, and the many colours of text and dials.
bool pageDrawn(const test::WindowPicture& picture) {
    return picture.shareOf(X11HostWindow::kBackground) < 0.02 && picture.colourCount() > 20;
}

// From the host's window to the page, the user sees the host's background,
// then light colours, never a black rectangle: the page's own black (its
// spectrum) covers well under half of the window. First and later opens.
TEST(X11EditorOpening, ShowsNoBlackFrameBeforeThePage) {
    test::BridgeTapScope scope;
    Editor editor("octaver");
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(editor.open(window));
        std::vector<test::WindowPicture> pictures;
        ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageLoad, [&] {
            pictures.push_back(window.picture());
            return pageDrawn(pictures.back());
        })) << "the page was never drawn";
        // A few rounds on: the page's pictures after its first one.
        test::runHostLoop({editor.hosted()}, kPageLoad, [&] {
            pictures.push_back(window.picture());
            return pictures.size() % 10 == 0;
        });
        for (std::size_t index = 0; index < pictures.size(); ++index) {
            const double black = pictures[index].shareOf(0x000000);
            if (black < 0.6) continue;
            pictures[index].writePpm(artifactPath("black-frame-" + std::to_string(round) + ".ppm"));
            ADD_FAILURE() << "picture " << index << " of " << pictures.size() << " is " << black * 100
                          << " % black";
            break;
        }
        editor.close();
    }
}

} // namespace
} // namespace zelvane
