#include "plugin/clap_abi.h"
#include "tests/support/vst3_host_objects.h"
#include "vst3/adapter_instance.h"
#include "vst3/plug_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace zelvane::vst3 {
namespace {

// A CLAP plug-in whose gui makes a view and which runs a timer through the
// host's "clap.timer-support", and one more while its editor is open: what
// the editor view will meet once the plug-in's own window exists. Its
// editor may end from inside its own timer, telling the host it closed. It
// records what the adapter asks of it.
struct GuiPlugin {
    static GuiPlugin* last;

    explicit GuiPlugin(const clap_host* owner) : host(owner) {
        last = this;
        plugin.plugin_data = this;
        plugin.init = [](const clap_plugin* p) noexcept {
            GuiPlugin& self = of(p);
            self.hostTimers = static_cast<const clap_host_timer_support*>(
                self.host->get_extension(self.host, CLAP_EXT_TIMER_SUPPORT));
            self.hostGui =
                static_cast<const clap_host_gui*>(self.host->get_extension(self.host, CLAP_EXT_GUI));
            return self.hostTimers != nullptr &&
                   self.hostTimers->register_timer(self.host, 25, &self.timerId);
        };
        plugin.destroy = [](const clap_plugin* p) noexcept {
            last = nullptr;
            delete &of(p);
        };
        plugin.get_extension = [](const clap_plugin* p, const char* id) noexcept -> const void* {
            if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &of(p).gui;
            if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &of(p).timerSupport;
            return nullptr;
        };
        gui.is_api_supported = [](const clap_plugin*, const char* api, bool floating) noexcept {
            return !floating && std::strcmp(api, PlugView::kWindowApi) == 0;
        };
        gui.create = [](const clap_plugin* p, const char*, bool) noexcept {
            GuiPlugin& self = of(p);
            ++self.creates;
            return self.hostTimers->register_timer(self.host, 16, &self.editorTimerId);
        };
        gui.destroy = [](const clap_plugin* p) noexcept {
            ++of(p).destroys;
            of(p).endEditor();
        };
        gui.get_size = [](const clap_plugin* p, std::uint32_t* w, std::uint32_t* h) noexcept {
            *w = of(p).width;
            *h = of(p).height;
            return true;
        };
        gui.can_resize = [](const clap_plugin*) noexcept { return true; };
        gui.adjust_size = [](const clap_plugin*, std::uint32_t* w, std::uint32_t* h) noexcept {
            *w = std::max(*w, 200u); // the smallest editor
            *h = std::max(*h, 100u);
            return true;
        };
        gui.set_size = [](const clap_plugin* p, std::uint32_t w, std::uint32_t h) noexcept {
            of(p).width = w;
            of(p).height = h;
            return true;
        };
        gui.set_parent = [](const clap_plugin* p, const clap_window* window) noexcept {
            of(p).parent = *window;
            return true;
        };
        gui.show = [](const clap_plugin* p) noexcept { return ++of(p).shows, true; };
        gui.hide = [](const clap_plugin* p) noexcept { return ++of(p).hides, true; };
        timerSupport.on_timer = [](const clap_plugin* p, clap_id id) noexcept {
            GuiPlugin& self = of(p);
            if (id == self.timerId) ++self.timerFires;
            if (id == self.editorTimerId && self.editorEnds) {
                self.editorEnds = false;
                self.endEditor();
                self.hostGui->closed(self.host, true);
            }
        };
    }

    static GuiPlugin& of(const clap_plugin* p) { return *static_cast<GuiPlugin*>(p->plugin_data); }

    void endEditor() {
        if (editorTimerId == CLAP_INVALID_ID) return;
        hostTimers->unregister_timer(host, editorTimerId);
        editorTimerId = CLAP_INVALID_ID;
    }

    clap_plugin plugin{};
    clap_plugin_gui gui{};
    clap_plugin_timer_support timerSupport{};
    const clap_host* host;
    const clap_host_timer_support* hostTimers = nullptr;
    const clap_host_gui* hostGui = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    clap_id editorTimerId = CLAP_INVALID_ID;
    bool editorEnds = false; // at the editor timer's next call
    clap_window parent{};
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    int creates = 0, destroys = 0, shows = 0, hides = 0, timerFires = 0;
};
GuiPlugin* GuiPlugin::last = nullptr;

const clap_plugin_factory kGuiFactory{
    .get_plugin_count = [](const clap_plugin_factory*) noexcept -> std::uint32_t { return 1; },
    .get_plugin_descriptor = [](const clap_plugin_factory*,
                                std::uint32_t) noexcept -> const clap_plugin_descriptor* { return nullptr; },
    .create_plugin = [](const clap_plugin_factory*, const clap_host* host, const char*) noexcept
    -> const clap_plugin* { return &(new GuiPlugin(host))->plugin; },
};

// The view places the plug-in's gui in the host's window, relays sizes both
// ways, lets the host's run loop drive the plug-in's timer, and destroys the
// gui's view when the host lets it go.
TEST(Vst3PlugView, WrapsThePluginsGuiInTheHostsWindow) {
    auto* adapter = new AdapterInstance(kGuiFactory, "gui");
    ASSERT_EQ(adapter->initialize(nullptr), kResultOk);
    GuiPlugin& plugin = *GuiPlugin::last;
    IPlugView* view = adapter->createView(kEditorViewName);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(plugin.creates, 1);

    EXPECT_EQ(view->isPlatformTypeSupported(PlugView::kPlatformType), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kInvalidArgument);
    EXPECT_EQ(view->attached(nullptr, PlugView::kPlatformType), kInvalidArgument);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x5a00017), "NSView"), kResultFalse);

    test::RecordingPlugFrame frame;
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x5a00017), PlugView::kPlatformType), kResultOk);
    EXPECT_STREQ(plugin.parent.api, PlugView::kWindowApi);
    EXPECT_EQ(plugin.parent.ptr, reinterpret_cast<void*>(0x5a00017));
    EXPECT_EQ(plugin.shows, 1);

    ViewRect rect{};
    ASSERT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.right - rect.left, 640);
    EXPECT_EQ(rect.bottom - rect.top, 480);
    ViewRect small{10, 10, 60, 40};
    ASSERT_EQ(view->checkSizeConstraint(&small), kResultOk);
    EXPECT_EQ(small.right, 210);
    EXPECT_EQ(small.bottom, 110);
    ViewRect resized{0, 0, 800, 600};
    ASSERT_EQ(view->onSize(&resized), kResultOk);
    EXPECT_EQ(plugin.width, 800u);
    ViewRect inverted{0, 0, -5, 10};
    EXPECT_EQ(view->onSize(&inverted), kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->canResize(), kResultTrue);

#if !defined(_WIN32)
    // The plug-in's timers and the adapter's tick run on one timer of the host's loop.
    EXPECT_EQ(frame.runLoop.timers.size(), 1u);
    frame.runLoop.fireAll();
    EXPECT_EQ(plugin.timerFires, 1);
#endif

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(plugin.hides, 1);
    view->release();
    EXPECT_EQ(plugin.destroys, 1);
    EXPECT_TRUE(frame.runLoop.timers.empty());
    EXPECT_EQ(frame.references, 1) << "the view gives the frame back";
    adapter->release();
    EXPECT_EQ(GuiPlugin::last, nullptr);
}

// The editor follows the display's scale, not the host's: the view offers
// no IPlugViewContentScaleSupport, as the gui's set_scale answers false, so
// a host never hands it a scale to follow.
TEST(Vst3PlugView, OffersNoContentScaleSupport) {
    constexpr Uid kIPlugViewContentScaleSupportIid =
        inlineUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
    auto* adapter = new AdapterInstance(kGuiFactory, "gui");
    ASSERT_EQ(adapter->initialize(nullptr), kResultOk);
    IPlugView* view = adapter->createView(kEditorViewName);
    ASSERT_NE(view, nullptr);
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(view->queryInterface(kIPlugViewContentScaleSupportIid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(view->queryInterface(kIPlugViewIid.data(), &object), kResultOk);
    EXPECT_EQ(object, view);
    view->release();
    view->release();
    adapter->release();
}

// The plug-in's request for a new size goes to the host through the view in
// its window, and the host's answer comes back through onSize; without a
// view in a window there is no one to ask.
TEST(Vst3PlugView, ThePluginsResizeRequestReachesTheHostsFrame) {
    auto* adapter = new AdapterInstance(kGuiFactory, "gui");
    ASSERT_EQ(adapter->initialize(nullptr), kResultOk);
    GuiPlugin& plugin = *GuiPlugin::last;
    ASSERT_NE(plugin.hostGui, nullptr);
    EXPECT_FALSE(plugin.hostGui->request_resize(plugin.host, 1400, 840));
    IPlugView* view = adapter->createView(kEditorViewName);
    ASSERT_NE(view, nullptr);
    test::RecordingPlugFrame frame;
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    EXPECT_FALSE(plugin.hostGui->request_resize(plugin.host, 1400, 840)) << "not in a window yet";
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x5a00017), PlugView::kPlatformType), kResultOk);

    EXPECT_TRUE(plugin.hostGui->request_resize(plugin.host, 1400, 840));
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(frame.resizes[0].right - frame.resizes[0].left, 1400);
    EXPECT_EQ(frame.resizes[0].bottom - frame.resizes[0].top, 840);
    EXPECT_EQ(plugin.width, 1400u);
    EXPECT_EQ(plugin.height, 840u);

    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(plugin.hostGui->request_resize(plugin.host, 700, 420));
    EXPECT_EQ(frame.resizes.size(), 1u);
    view->release();
    adapter->release();
}

#if !defined(_WIN32)
// The host's loop calls its timers once the adapter's tick is due again.
void fireAfterATick(test::RecordingRunLoop& loop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(HostTimers::kTickPeriodMs + 5));
    loop.fireAll();
}

// An editor that closes on its own (its process ended, found in its own
// timer) opens again in the host's window at the next tick, as long as the
// view is attached and only a few times, so one that cannot start is not
// started over and over. Its timers come and go inside the host's timer
// calls, yet the host's run loop never sees its timers change meanwhile.
TEST(Vst3PlugView, AnEditorThatClosedItselfOpensAgainInTheSameWindow) {
    auto* adapter = new AdapterInstance(kGuiFactory, "gui");
    ASSERT_EQ(adapter->initialize(nullptr), kResultOk);
    GuiPlugin& plugin = *GuiPlugin::last;
    ASSERT_NE(plugin.hostGui, nullptr);
    IPlugView* view = adapter->createView(kEditorViewName);
    ASSERT_NE(view, nullptr);
    test::RecordingPlugFrame frame;
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x5a00017), PlugView::kPlatformType), kResultOk);

    for (int reopen = 1; reopen <= PlugView::kReopens + 1; ++reopen) {
        plugin.parent = {};
        plugin.editorEnds = true;
        fireAfterATick(frame.runLoop);
        ASSERT_EQ(plugin.editorTimerId, CLAP_INVALID_ID) << "the editor never ended";
        fireAfterATick(frame.runLoop);
        const int opened = std::min(reopen, PlugView::kReopens);
        EXPECT_EQ(plugin.creates, 1 + opened) << "close " << reopen;
        EXPECT_EQ(plugin.shows, 1 + opened) << "close " << reopen;
        if (reopen <= PlugView::kReopens) {
            EXPECT_EQ(plugin.parent.ptr, reinterpret_cast<void*>(0x5a00017));
            EXPECT_NE(plugin.editorTimerId, CLAP_INVALID_ID);
        }
    }
    EXPECT_EQ(frame.runLoop.changesWhileFiring, 0u);
    EXPECT_EQ(frame.runLoop.timers.size(), 1u);

    // Once the host took the view out of its window, nothing opens.
    ASSERT_EQ(view->removed(), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x5a00017), PlugView::kPlatformType), kResultOk);
    ASSERT_EQ(view->removed(), kResultOk);
    const int creates = plugin.creates;
    plugin.hostGui->closed(plugin.host, true);
    fireAfterATick(frame.runLoop);
    EXPECT_EQ(plugin.creates, creates);
    view->release();
    adapter->release();
}
#endif

// A view the host keeps past the instance's terminate talks to no
// destroyed plug-in.
TEST(Vst3PlugView, OutlivingItsPluginDoesNothing) {
    auto* adapter = new AdapterInstance(kGuiFactory, "gui");
    ASSERT_EQ(adapter->initialize(nullptr), kResultOk);
    IPlugView* view = adapter->createView(kEditorViewName);
    ASSERT_NE(view, nullptr);
    adapter->terminate();
    adapter->release();
    ViewRect rect{};
    EXPECT_EQ(view->getSize(&rect), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(1), PlugView::kPlatformType), kResultFalse);
    view->release();
}

} // namespace
} // namespace zelvane::vst3
