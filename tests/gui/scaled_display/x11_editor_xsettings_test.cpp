// The editor on a display whose own settings (XSETTINGS, served as a
// desktop's settings daemon serves them) scale GTK by 2. Only the editor's
// process learns that scale, so the host starts at the page's CSS size and
// is asked for the device size once the editor knows it: through CLAP's
// request_resize, or VST3's resizeView. A change of the settings while the
// editor is open is followed the same way. Each case serves the settings on
// its display itself, and they would scale every GTK program started there:
// tools/test.sh gives these cases displays of their own, bare and with a
// window manager.
#include "plugin/clap_abi.h"
#include "tests/gui/scaled_display/xsettings_daemon.h"
#include "tests/gui/x11_test_editor.h"
#include "tests/support/bridge_tap_platform.h"
#include "tests/support/host_loop.h"
#include "tests/support/process_census.h"
#include "tests/support/vst3_host_objects.h"
#include "tests/support/vst3_instance.h"
#include "tests/support/vst3_module.h"
#include "tests/support/x11_host_window.h"
#include "vst3/vst3_abi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace zelvane {
namespace {

using test::PageViewport;
using test::X11HostWindow;
using Size = std::pair<std::uint32_t, std::uint32_t>;

Size sizeOf(const test::Editor& editor) {
    Size size;
    EXPECT_TRUE(editor.gui->get_size(editor.plugin(), &size.first, &size.second));
    return size;
}

// A host that takes the size the plug-in asks for: once the plug-in asked
// for `size`, the host's window takes it and the plug-in hears so.
void hostTakesTheSizeAskedFor(test::Editor& editor, X11HostWindow& window, Size size) {
    ASSERT_TRUE(test::runHostLoop(
        {editor.hosted()}, test::kPageLoad,
        [&] { return !editor.host.resizeRequests.empty() && editor.host.resizeRequests.back() == size; }))
        << "the host was never asked for " << size.first << "x" << size.second;
    window.resize(static_cast<int>(size.first), static_cast<int>(size.second));
    ASSERT_TRUE(editor.gui->set_size(editor.plugin(), size.first, size.second));
}

// The page's 700 by 420 CSS pixels become 1400 by 840 for the host as soon
// as the editor runs, and a later editor's host hears them at once. When
// the settings go back to 1, the host is asked for 700 by 420 again and the
// page keeps its size; up to 2 again, the page's dials are drawn anew at it.
TEST(X11EditorXsettings, TheHostIsAskedForDevicePixelsOnceTheEditorKnowsTheScale) {
    unsetenv("GDK_SCALE");
    test::XsettingsDaemon settings(2);
    test::BridgeTapScope scope;
    test::Editor editor("octaver");
    EXPECT_EQ(sizeOf(editor), Size(700, 420));
    X11HostWindow window(700, 420);
    const test::BridgeTap* tap = nullptr;
    test::openAndWaitForThePage(editor, window, tap, scope.platform);
    ASSERT_NE(tap, nullptr);

    // The host takes each size it is asked for, and the whole page shows
    // there, every dial drawn at the scale of the moment.
    const auto scaledTo = [&](int scale, const std::string& name) {
        const Size device{700u * static_cast<std::uint32_t>(scale), 420u * static_cast<std::uint32_t>(scale)};
        hostTakesTheSizeAskedFor(editor, window, device);
        EXPECT_EQ(sizeOf(editor), device);
        test::expectTheWholePage(editor, *tap, window,
                                 PageViewport{.width = 700,
                                              .height = 420,
                                              .pixelRatio = static_cast<double>(scale),
                                              .whole = true,
                                              .sharp = true},
                                 name);
    };
    scaledTo(2, "xsettings-scale-2");
    EXPECT_EQ(sizeOf(test::Editor("swell")), Size(1400, 840));

    settings.setScale(1);
    scaledTo(1, "xsettings-scale-1");
    // Scaled up while open, the dials are drawn anew, not stretched.
    settings.setScale(2);
    scaledTo(2, "xsettings-scale-2-again");
}

// Through the VST3 bundle: the host's frame is asked to resize the view to
// 1400 by 840 once the editor knows the scale, getSize then says so, and the
// editor fills the host's window, the page drawn.
void aVst3HostIsAskedThroughItsFrame(test::Vst3Module& module) {
    test::XsettingsDaemon settings(2);
    test::Vst3Instance instance(module, module.classNamed("Zelvane: Octaver"));
    vst3::IPlugView* view = instance.controller->createView(vst3::kEditorViewName);
    ASSERT_NE(view, nullptr);
    vst3::ViewRect rect{};
    ASSERT_EQ(view->getSize(&rect), vst3::kResultOk);
    EXPECT_EQ(rect.right - rect.left, 700);
    EXPECT_EQ(rect.bottom - rect.top, 420);
    X11HostWindow window(700, 420);
    test::RecordingPlugFrame frame;
    ASSERT_EQ(view->setFrame(&frame), vst3::kResultOk);
    ASSERT_EQ(
        view->attached(reinterpret_cast<void*>(window.clapWindow().x11), vst3::kPlatformTypeX11EmbedWindowID),
        vst3::kResultOk);

    ASSERT_TRUE(test::runVst3Loop(frame.runLoop, test::kPageLoad, [&] { return !frame.resizes.empty(); }))
        << "the host's frame was never asked to resize";
    EXPECT_EQ(frame.resizes.back().right - frame.resizes.back().left, 1400);
    EXPECT_EQ(frame.resizes.back().bottom - frame.resizes.back().top, 840);
    window.resize(1400, 840);
    ASSERT_EQ(view->getSize(&rect), vst3::kResultOk);
    EXPECT_EQ(rect.right - rect.left, 1400);
    EXPECT_EQ(rect.bottom - rect.top, 840);
    test::WindowPicture picture;
    EXPECT_TRUE(test::runVst3Loop(frame.runLoop, test::kPageLoad, [&] {
        picture = window.picture();
        return window.childArea() == X11HostWindow::Area{.x = 0, .y = 0, .width = 1400, .height = 840} &&
               test::controlsDrawn(picture);
    })) << "the editor does not fill the host's window";
    picture.writePpm(test::artifactPath("xsettings-vst3.ppm"));

    EXPECT_EQ(view->removed(), vst3::kResultOk);
    view->setFrame(nullptr);
    view->release();
}

TEST(X11EditorXsettings, AVst3HostIsAskedThroughItsFrame) {
    unsetenv("GDK_SCALE");
    test::Vst3Module module;
    aVst3HostIsAskedThroughItsFrame(module);
    // The ended editor is reaped by the module's own thread, which its
    // unload stops: waited for while the module is loaded, so that no child
    // is left to the tests after this one.
    EXPECT_TRUE(test::childProcessesGoneWithin(test::kPageAnswer));
}

} // namespace
} // namespace zelvane
