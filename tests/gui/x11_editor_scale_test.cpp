// The editor on a display that GDK_SCALE scales by 2, as a user of a
// high-density screen sets it for a host: the host sizes its window in
// device pixels, and the page keeps its CSS size and fills that window.
// The display's own settings scale it too: tests/gui/scaled_display/.
#include "plugin/clap_abi.h"
#include "tests/gui/x11_test_editor.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace zelvane {
namespace {

using test::PageViewport;

// GDK_SCALE=2 in this process's environment, which the editor's process
// inherits, for as long as this object lives.
struct DoubledByGdkScale {
    DoubledByGdkScale() { setenv("GDK_SCALE", "2", 1); }
    ~DoubledByGdkScale() { unsetenv("GDK_SCALE"); }
    DoubledByGdkScale(const DoubledByGdkScale&) = delete;
    DoubledByGdkScale& operator=(const DoubledByGdkScale&) = delete;
};

// The host hears the page's 700 by 420 as 1400 by 840 before the editor
// runs, so it never needs to ask again; the page is laid out at 700 by 420,
// whole and crisp. A size the host proposes becomes a multiple of 2, and
// the page takes half of it.
TEST(X11EditorScale, WithGdkScaleTheHostHearsDevicePixelsAndThePageKeepsItsSize) {
    DoubledByGdkScale doubled;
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

} // namespace
} // namespace zelvane
