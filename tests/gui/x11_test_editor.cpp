#include "tests/gui/x11_test_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <sstream>

// The plug-in's entry, linked into this program so its views open on the tap.
extern "C" const zelvane::clap_plugin_entry clap_entry;

namespace zelvane::test {
namespace {

const clap_plugin_factory& factory() {
    clap_entry.init("");
    return *static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

} // namespace

Editor::Editor(const std::string& idTail, HostExtensions offered)
    : host(offered), instance(&factory(), host, pluginId(idTail)) {
    EXPECT_TRUE(instance->init(instance.get()));
    gui = instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    gui->get_size(instance.get(), &width, &height);
}

bool Editor::open(const X11HostWindow& window) {
    const clap_window parent = window.clapWindow();
    return gui->is_api_supported(plugin(), CLAP_WINDOW_API_X11, false) &&
           gui->create(plugin(), CLAP_WINDOW_API_X11, false) && gui->set_parent(plugin(), &parent) &&
           gui->show(plugin());
}

std::optional<std::string> askPage(Editor& editor, const BridgeTap& tap, const std::string& script) {
    const std::size_t before = tap.reports.size();
    if (!tap.evaluate(script)) return std::nullopt;
    if (!runHostLoop({editor.hosted()}, kPageAnswer, [&] { return tap.reports.size() > before; }))
        return std::nullopt;
    return tap.reports.back();
}

void openAndWaitForThePage(Editor& editor, const X11HostWindow& window, const BridgeTap*& tap,
                           BridgeTapPlatform& taps) {
    ASSERT_TRUE(editor.open(window));
    ASSERT_FALSE(taps.taps.empty());
    tap = taps.taps.back().get();
    // An editor that ends on the way is told at once, not as a page that
    // never came.
    const std::size_t closings = editor.host.guiClosings.size();
    ASSERT_TRUE(runHostLoop({editor.hosted()}, kPageLoad, [&] {
        return tap->pageSentReady() || editor.host.guiClosings.size() > closings;
    })) << "the page never said ready";
    ASSERT_TRUE(tap->pageSentReady()) << "the editor closed before its page said ready";
}

ShownEditor::ShownEditor(const std::string& idTail, HostExtensions offered)
    : editor(idTail, offered), window(static_cast<int>(editor.width), static_cast<int>(editor.height)) {
    openAndWaitForThePage(editor, window, tap, scope.platform);
}

TwoShownEditors::TwoShownEditors()
    : first(static_cast<int>(octaver.width), static_cast<int>(octaver.height), 0, 0),
      second(static_cast<int>(swell.width), static_cast<int>(swell.height), 0, 600) {
    openBoth();
}

void TwoShownEditors::openBoth() {
    ASSERT_TRUE(octaver.open(first));
    ASSERT_TRUE(swell.open(second));
    ASSERT_EQ(scope.platform.taps.size(), 2u);
    const BridgeTap& octaverTap = *scope.platform.taps[0];
    const BridgeTap& swellTap = *scope.platform.taps[1];
    ASSERT_TRUE(runHostLoop(hosted(), kPageLoad, [&] {
        return octaverTap.pageSentReady() && swellTap.pageSentReady();
    })) << "the pages never said ready";
    octaverPage = &octaverTap;
    swellPage = &swellTap;
}

bool pageDrawn(const WindowPicture& picture) {
    return picture.shareOf(X11HostWindow::kBackground) < 0.02 && picture.colourCount() > 20;
}

bool controlsDrawn(const WindowPicture& picture) { return pageDrawn(picture) && picture.colourCount() > 150; }

std::optional<PageViewport> pageViewport(Editor& editor, const BridgeTap& tap) {
    const std::optional<std::string> report =
        askPage(editor, tap,
                "(() => { const page = document.documentElement;"
                "_zelvaneTestReport([innerWidth, innerHeight, devicePixelRatio,"
                " document.querySelector('.param-range') !== null && page.scrollWidth <= innerWidth"
                " && page.scrollHeight <= innerHeight ? 1 : 0,"
                " Array.from(document.querySelectorAll('canvas.param-range-dial')).every((dial) =>"
                " dial.width === Math.round(dial.clientWidth * devicePixelRatio)) ? 1 : 0].join(' '));"
                "})();");
    if (!report) return std::nullopt;
    PageViewport viewport;
    int whole = 0;
    int sharp = 0;
    std::istringstream fields(*report);
    if (!(fields >> viewport.width >> viewport.height >> viewport.pixelRatio >> whole >> sharp))
        return std::nullopt;
    viewport.whole = whole != 0;
    viewport.sharp = sharp != 0;
    return viewport;
}

void expectTheWholePage(Editor& editor, const BridgeTap& tap, const X11HostWindow& window,
                        const PageViewport& expected, const std::string& name) {
    const X11HostWindow::Area filled{.x = 0,
                                     .y = 0,
                                     .width = static_cast<int>(expected.width * expected.pixelRatio),
                                     .height = static_cast<int>(expected.height * expected.pixelRatio)};
    EXPECT_EQ(window.width(), filled.width);
    EXPECT_EQ(window.height(), filled.height);
    std::optional<X11HostWindow::Area> area;
    std::optional<PageViewport> viewport;
    EXPECT_TRUE(runHostLoop({editor.hosted()}, kPageLoad,
                            [&] {
                                area = window.childArea();
                                viewport = pageViewport(editor, tap);
                                return area == filled && viewport == expected;
                            }))
        << "editor's window " << (area ? area->width : 0) << "x" << (area ? area->height : 0) << " at "
        << (area ? area->x : 0) << "," << (area ? area->y : 0) << "; page "
        << (viewport ? viewport->width : 0) << "x" << (viewport ? viewport->height : 0) << " at "
        << (viewport ? viewport->pixelRatio : 0.0) << (viewport && viewport->whole ? ", whole" : ", cut")
        << (viewport && viewport->sharp ? ", sharp" : ", dials stretched");
    WindowPicture picture;
    EXPECT_TRUE(runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        picture = window.picture();
        return controlsDrawn(picture);
    })) << "the page is not drawn over the whole window";
    picture.writePpm(artifactPath(name + ".ppm"));
}

std::string artifactPath(const std::string& name) {
    std::filesystem::create_directories(ZELVANE_GUI_ARTIFACTS);
    return std::string(ZELVANE_GUI_ARTIFACTS) + "/" + name;
}

bool runVst3Loop(RecordingRunLoop& loop, std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        loop.fireAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace zelvane::test
