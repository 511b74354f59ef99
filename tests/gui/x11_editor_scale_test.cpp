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

#include <algorithm>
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

// Sizes past what a window can take, one after another as a host may give
// them: its window as large as X takes it and the size told to the plug-in,
// or only a frame straight to the editor's process (which trusts no frame).
// Few are whole squares: WebKit draws a page of 8192 a side for seconds on a
// busy machine.
struct PastSize {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool inAFrame = false;
};
constexpr PastSize kPastSizes[] = {
    {.name = "wide", .width = 70000, .height = 420},
    {.name = "tall", .width = 700, .height = 70000},
    {.name = "every bit", .width = UINT32_MAX, .height = UINT32_MAX},
    {.name = "past a signed int", .width = 2147483648u, .height = 420},
    {.name = "in a frame", .width = INT32_MAX, .height = INT32_MAX, .inAFrame = true},
};

// X's window sides are 16-bit signed.
constexpr int kLargestXSide = 32767;

// Each past size gives the largest window on that side, and the normal size
// after it is followed with the page alive in it, GTK putting back no large
// side from a size X reported before. WebKit draws a larger window for long
// before the page answers again, and one past 2 GiB of pixels ended its page
// process for good.
TEST_P(X11EditorLargestSize, APastSizeGivesTheLargestWindowAndTheNextSizeIsFollowed) {
    const int scale = GetParam();
    ScaledByGdkScale scaled(scale);
    // Framed, as a host's socket lies in its editor window: the host resizes
    // its window at once, where a window manager would resize a top-level
    // one later, among the sizes.
    test::BridgeTapScope scope;
    test::Editor editor("octaver");
    test::X11HostWindow window(800, 480, 40, 30, true);
    const test::BridgeTap* tap = nullptr;
    test::openAndWaitForThePage(editor, window, tap, scope.platform);
    ASSERT_NE(tap, nullptr);
    const auto largest = static_cast<std::uint32_t>(platform::largestWindowSide(scale));
    const test::X11HostWindow::Area normalArea{.x = 0, .y = 0, .width = 800, .height = 480};
    const PageViewport normalPage{.width = 800 / scale, .height = 480 / scale, .pixelRatio = scale * 1.0};
    for (const PastSize& past : kPastSizes) {
        SCOPED_TRACE(past.name);
        const test::X11HostWindow::Area largestArea{.x = 0,
                                                    .y = 0,
                                                    .width = static_cast<int>(std::min(past.width, largest)),
                                                    .height =
                                                        static_cast<int>(std::min(past.height, largest))};
        std::optional<test::X11HostWindow::Area> area;
        if (past.inAFrame) {
            scope.platform.moveWindow(tap->view->windowHandle(), 0, 0, static_cast<int>(past.width),
                                      static_cast<int>(past.height), true);
        } else {
            window.resize(static_cast<int>(std::min<std::uint32_t>(past.width, kLargestXSide)),
                          static_cast<int>(std::min<std::uint32_t>(past.height, kLargestXSide)));
            ASSERT_TRUE(editor.gui->set_size(editor.plugin(), past.width, past.height));
            std::uint32_t width = 0, height = 0;
            ASSERT_TRUE(editor.gui->get_size(editor.plugin(), &width, &height));
            EXPECT_EQ(width, static_cast<std::uint32_t>(largestArea.width));
            EXPECT_EQ(height, static_cast<std::uint32_t>(largestArea.height));
        }
        EXPECT_TRUE(test::runHostLoop({editor.hosted()}, test::kPageLoad,
                                      [&] {
                                          area = window.childArea();
                                          return area == largestArea;
                                      }))
            << "editor's window " << (area ? area->width : 0) << "x" << (area ? area->height : 0);

        if (!past.inAFrame) window.resize(800, 480);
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
