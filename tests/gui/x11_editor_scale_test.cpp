// The editor on a display that GDK_SCALE scales by 2, as a user of a
// high-density screen sets it for a host: the host sizes its window in
// device pixels, and the page keeps its CSS size and fills that window.
// The display's own settings scale it too: tests/gui/scaled_display/. And
// sizes past what a window can take, at scale 1 and 2.
#include "editor/platform/platform.h"
#include "plugin/clap_abi.h"
#include "tests/gui/x11_test_editor.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace zelvane {
namespace {

using test::PageViewport;

// GDK_SCALE in this process's environment, which the editor's process
// inherits, for as long as this object lives.
struct ScaledByGdkScale {
    explicit ScaledByGdkScale(int scale) { setenv("GDK_SCALE", std::to_string(scale).c_str(), 1); }
    ~ScaledByGdkScale() { unsetenv("GDK_SCALE"); }
    ScaledByGdkScale(const ScaledByGdkScale&) = delete;
    ScaledByGdkScale& operator=(const ScaledByGdkScale&) = delete;
};

// The host hears the page's 700 by 420 as 1400 by 840 before the editor
// runs, so it never needs to ask again; the page is laid out at 700 by 420,
// whole and crisp. A size the host proposes becomes a multiple of 2, and
// the page takes half of it.
TEST(X11EditorScale, WithGdkScaleTheHostHearsDevicePixelsAndThePageKeepsItsSize) {
    ScaledByGdkScale doubled(2);
    test::ShownEditor shown("octaver");
    ASSERT_TRUE(shown.ready());
    test::Editor& editor = shown.editor;
    EXPECT_EQ(editor.width, 1400u);
    EXPECT_EQ(editor.height, 840u);
    test::expectTheWholePage(
        editor, *shown.tap, shown.window,
        PageViewport{.width = 700, .height = 420, .pixelRatio = 2.0, .whole = true, .sharp = true},
        "gdk-scale-2");
    EXPECT_TRUE(editor.host.resizeRequests.empty());

    std::uint32_t width = 1201, height = 801;
    ASSERT_TRUE(editor.gui->adjust_size(editor.plugin(), &width, &height));
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 800u);
    shown.window.resize(1200, 800);
    ASSERT_TRUE(editor.gui->set_size(editor.plugin(), width, height));
    test::expectTheWholePage(
        editor, *shown.tap, shown.window,
        PageViewport{.width = 600, .height = 400, .pixelRatio = 2.0, .whole = true, .sharp = true},
        "gdk-scale-2-resized");
}

class X11EditorLargestSize : public ::testing::TestWithParam<int> {};

// Sizes past what a window can take, from the host or straight in a frame
// to the editor's process (which trusts no frame), give the largest window,
// and the next normal size is followed with the page alive in it. WebKit
// draws a larger window for long before the page answers again, and one
// past 2 GiB of pixels ended its page process for good.
TEST_P(X11EditorLargestSize, APastSizeGivesTheLargestWindowAndTheNextSizeIsFollowed) {
    const int scale = GetParam();
    ScaledByGdkScale scaled(scale);
    // A host window of the normal size from the start: one resized now would
    // reach the editor later, through the window manager, among the sizes.
    test::BridgeTapScope scope;
    test::Editor editor("octaver");
    test::X11HostWindow window(800, 480);
    const test::BridgeTap* tap = nullptr;
    test::openAndWaitForThePage(editor, window, tap, scope.platform);
    ASSERT_NE(tap, nullptr);
    const int largest = platform::largestWindowSide(scale);
    const test::X11HostWindow::Area largestArea{.x = 0, .y = 0, .width = largest, .height = largest};
    const test::X11HostWindow::Area normalArea{.x = 0, .y = 0, .width = 800, .height = 480};
    const PageViewport normalPage{.width = 800 / scale, .height = 480 / scale, .pixelRatio = scale * 1.0};
    for (const bool fromTheHost : {true, false}) {
        SCOPED_TRACE(fromTheHost ? "from the host" : "in a frame");
        std::optional<test::X11HostWindow::Area> area;
        if (fromTheHost) {
            ASSERT_TRUE(editor.gui->set_size(editor.plugin(), UINT32_MAX, UINT32_MAX));
            std::uint32_t width = 0, height = 0;
            ASSERT_TRUE(editor.gui->get_size(editor.plugin(), &width, &height));
            EXPECT_EQ(width, static_cast<std::uint32_t>(largest));
            EXPECT_EQ(height, static_cast<std::uint32_t>(largest));
        } else {
            scope.platform.moveWindow(tap->view->windowHandle(), 0, 0, INT32_MAX, INT32_MAX, true);
        }
        EXPECT_TRUE(test::runHostLoop({editor.hosted()}, test::kPageLoad,
                                      [&] {
                                          area = window.childArea();
                                          return area == largestArea;
                                      }))
            << "editor's window " << (area ? area->width : 0) << "x" << (area ? area->height : 0);

        ASSERT_TRUE(editor.gui->set_size(editor.plugin(), 800, 480));
        std::optional<PageViewport> viewport;
        ASSERT_TRUE(test::runHostLoop({editor.hosted()}, test::kPageLoad,
                                      [&] {
                                          area = window.childArea();
                                          viewport = test::pageViewport(editor, *tap);
                                          return area == normalArea && viewport &&
                                                 viewport->width == normalPage.width &&
                                                 viewport->height == normalPage.height &&
                                                 viewport->pixelRatio == normalPage.pixelRatio;
                                      }))
            << "editor's window " << (area ? area->width : 0) << "x" << (area ? area->height : 0) << "; page "
            << (viewport ? viewport->width : 0) << "x" << (viewport ? viewport->height : 0)
            << (viewport ? "" : ", not answering");
    }
}

INSTANTIATE_TEST_SUITE_P(GdkScale, X11EditorLargestSize, ::testing::Values(1, 2),
                         [](const auto& testInfo) { return "scale" + std::to_string(testInfo.param); });

} // namespace
} // namespace zelvane
