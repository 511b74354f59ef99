#include "editor/base64.h"
#include "effects/decay_scale.h"
#include "effects/octaver.h"
#include "plugin/clap_abi.h"
#include "plugin/clap_plugin.h"
#include "tests/support/clap_test_host.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/recording_platform_scope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::RecordedView;
using platform::WindowCall;
using test::HostRequest;

constexpr clap_plugin_descriptor kDescriptor{
    .clap_version = CLAP_VERSION,
    .id = "com.brindlecove.zelvane.gui-test",
    .name = "gui test",
    .vendor = "",
    .url = "",
    .manual_url = "",
    .support_url = "",
    .version = "",
    .description = "",
    .features = nullptr,
};

// An instance built in this process, so views open on the recording
// platform the test installs; created and initialised as a host does,
// destroyed with this object unless the test destroyed it first.
template <class Effect>
class Instance {
public:
    explicit Instance(const test::TestHost& host, bool initialise = true)
        : plugin(ClapPlugin<Effect>::create(&kDescriptor, host.clapHost())) {
        if (initialise) plugin->init(plugin);
    }
    ~Instance() { destroy(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void destroy() {
        if (plugin != nullptr) plugin->destroy(plugin);
        plugin = nullptr;
    }
    const clap_plugin_gui& gui() const {
        return *static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    }
    // Opens the editor's own view; the browser is ready at once.
    RecordedView& openView(platform::RecordingPlatform& recorder) const {
        EXPECT_TRUE(gui().create(plugin, CLAP_WINDOW_API_WIN32, false));
        RecordedView& view = *recorder.lastView();
        view.fireReady();
        return view;
    }
    void drain() const { plugin->on_main_thread(plugin); }

    const clap_plugin* plugin;
};

// The bytes of the messages a view was handed, decoded.
std::vector<Bytes> messagesTo(const RecordedView& view) {
    const std::string prefix = "_WebviewGui_send64(\"";
    std::vector<Bytes> messages;
    for (const std::string& script : view.evaluations) {
        EXPECT_TRUE(script.starts_with(prefix) && script.ends_with("\");")) << script;
        Bytes bytes;
        decodeBase64(script.substr(prefix.size(), script.size() - prefix.size() - 3), bytes);
        messages.push_back(bytes);
    }
    return messages;
}

// The entire state is one indefinite-length map.
constexpr std::uint8_t kIndefiniteMap = 0xBF;

class PluginGui : public ::testing::Test {
protected:
    platform::RecordingPlatform& recorder() { return scope.platform; }

    test::RecordingPlatformScope scope;
    test::TestHost host{{.webview = true}};
    test::TestHost hostWithoutWebview{{.webview = false}};
};

TEST_F(PluginGui, InitGivesTheEditorTheEffectsSize) {
    struct Expected {
        std::uint32_t width, height;
    };
    auto sizeOf = [](const clap_plugin_gui& gui, const clap_plugin* plugin) {
        Expected size{0, 0};
        EXPECT_TRUE(gui.get_size(plugin, &size.width, &size.height));
        return size;
    };
    Instance<OctaverEffect> octaver(host);
    Instance<DecayScaleEffect> decayScale(host, false);
    const Expected before = sizeOf(decayScale.gui(), decayScale.plugin);
    EXPECT_EQ(before.width, 400u);
    EXPECT_EQ(before.height, 250u);

    // A view opened before init follows the size init sets.
    const RecordedView& view = decayScale.openView(recorder());
    decayScale.plugin->init(decayScale.plugin);
    const Expected octaverSize = sizeOf(octaver.gui(), octaver.plugin);
    const Expected decaySize = sizeOf(decayScale.gui(), decayScale.plugin);
    EXPECT_EQ(octaverSize.width, 700u);
    EXPECT_EQ(octaverSize.height, 420u);
    EXPECT_EQ(decaySize.width, 1000u);
    EXPECT_EQ(decaySize.height, 480u);
    ASSERT_FALSE(recorder().windowCalls.empty());
    EXPECT_EQ(recorder().windowCalls.back(), (WindowCall{.kind = WindowCall::Kind::move,
                                                         .window = view.window,
                                                         .width = 1000,
                                                         .height = 480,
                                                         .repaint = true}));
}

TEST_F(PluginGui, EachInstanceHasAGuiTableOfItsOwn) {
    Instance<OctaverEffect> first(host);
    Instance<OctaverEffect> second(host);
    EXPECT_NE(&first.gui(), &second.gui());
    EXPECT_EQ(first.plugin->get_extension(first.plugin, CLAP_EXT_PARAMS),
              second.plugin->get_extension(second.plugin, CLAP_EXT_PARAMS));
}

TEST_F(PluginGui, WithAViewOpenTheDrainSendsToTheViewAlone) {
    Instance<OctaverEffect> instance(host);
    const RecordedView& view = instance.openView(recorder());
    instance.drain();
    const std::vector<Bytes> sent = messagesTo(view);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_FALSE(sent[0].empty());
    EXPECT_EQ(sent[0].front(), kIndefiniteMap);
    EXPECT_TRUE(host.pageMessages.empty());
}

TEST_F(PluginGui, WithoutAViewTheDrainSendsThroughTheHostsWebview) {
    Instance<OctaverEffect> instance(host);
    instance.drain();
    ASSERT_EQ(host.pageMessages.size(), 1u);
    EXPECT_EQ(host.pageMessages[0].front(), kIndefiniteMap);
}

TEST_F(PluginGui, WithNeitherRouteTheDrainDropsTheMessages) {
    Instance<OctaverEffect> instance(hostWithoutWebview);
    instance.drain();
    // The entire state went nowhere and is not sent again to a view opened later.
    const RecordedView& view = instance.openView(recorder());
    instance.drain();
    EXPECT_TRUE(view.evaluations.empty());
    EXPECT_EQ(hostWithoutWebview.count(HostRequest::WebviewSend), 0u);
}

TEST_F(PluginGui, ThePagesMessagesInTheViewReachThePlugin) {
    Instance<OctaverEffect> instance(host);
    RecordedView& view = instance.openView(recorder());
    instance.drain();
    ASSERT_EQ(view.evaluations.size(), 1u);

    // The page's "ready" asks for the entire state, which comes back at once.
    const Bytes ready{0x65, 'r', 'e', 'a', 'd', 'y'};
    view.callBound("_WebviewGui_receive64", {encodeBase64(ready.data(), ready.size())});
    const std::vector<Bytes> sent = messagesTo(view);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_FALSE(sent[1].empty());
    EXPECT_EQ(sent[1].front(), kIndefiniteMap);
    EXPECT_TRUE(host.pageMessages.empty());
}

// What the plug-in's own webview table serves for `path`, asked directly.
struct Served {
    bool found = false;
    std::string mime;
    Bytes bytes;
};

Served servedDirectly(const clap_plugin* plugin, const char* path) {
    const auto* webview =
        static_cast<const clap_plugin_webview*>(plugin->get_extension(plugin, CLAP_EXT_WEBVIEW));
    Served served;
    const clap_ostream stream{
        .ctx = &served.bytes,
        .write = [](const clap_ostream* out, const void* buffer, std::uint64_t size) -> std::int64_t {
            auto& bytes = *static_cast<Bytes*>(out->ctx);
            const auto* first = static_cast<const std::uint8_t*>(buffer);
            bytes.insert(bytes.end(), first, first + size);
            return static_cast<std::int64_t>(size);
        },
    };
    char mime[256]{};
    served.found = webview->get_resource(plugin, path, mime, sizeof mime - 1, &stream);
    served.mime = mime;
    return served;
}

TEST_F(PluginGui, TheViewServesWhatThePluginsWebviewServes) {
    Instance<OctaverEffect> instance(host);
    RecordedView& view = instance.openView(recorder());
    for (const char* path : {"/index.html", "/cbor.min.js", "/pravok-bundle.min.js", "/missing.js"}) {
        const Served direct = servedDirectly(instance.plugin, path);
        const auto viewed = view.fetch(path);
        ASSERT_EQ(viewed.has_value(), direct.found) << path;
        if (!viewed) continue;
        EXPECT_EQ(viewed->bytes, direct.bytes) << path;
        EXPECT_EQ(viewed->mimeType, direct.mime) << path;
    }
}

TEST_F(PluginGui, DestroyingAnInstanceClosesItsView) {
    Instance<OctaverEffect> instance(host);
    const RecordedView& view = instance.openView(recorder());
    const clap_window parent{.api = CLAP_WINDOW_API_WIN32, .win32 = reinterpret_cast<void*>(0x7700)};
    ASSERT_TRUE(instance.gui().set_parent(instance.plugin, &parent));
    recorder().windowCalls.clear();

    instance.destroy();
    EXPECT_FALSE(view.alive());
    EXPECT_EQ(recorder().windowCalls,
              (std::vector<WindowCall>{
                  {.kind = WindowCall::Kind::show, .window = view.window},
                  {.kind = WindowCall::Kind::setParent, .window = view.window, .parent = nullptr},
              }));
}

TEST_F(PluginGui, TwoInstancesEachFindTheirOwnExtensionWhicheverGoesFirst) {
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "first destroyed first" : "second destroyed first");
        Instance<OctaverEffect> first(host);
        Instance<DecayScaleEffect> second(host);
        const RecordedView& firstView = first.openView(recorder());
        const RecordedView& secondView = second.openView(recorder());
        // Every instance's table holds the same functions; a copy outlives both.
        const clap_plugin_gui table = second.gui();

        const clap_plugin* gone = firstGoesFirst ? first.plugin : second.plugin;
        const clap_plugin* kept = firstGoesFirst ? second.plugin : first.plugin;
        const RecordedView& keptView = firstGoesFirst ? secondView : firstView;
        if (firstGoesFirst) {
            first.destroy();
        } else {
            second.destroy();
        }
        EXPECT_FALSE((firstGoesFirst ? firstView : secondView).alive());
        EXPECT_TRUE(keptView.alive());

        // No instance was made since, so no live one can sit at the gone address.
        std::uint32_t width = 0, height = 0;
        EXPECT_FALSE(table.get_size(gone, &width, &height));
        EXPECT_FALSE(table.show(gone));
        recorder().windowCalls.clear();
        EXPECT_TRUE(table.set_size(kept, 320, 200));
        ASSERT_EQ(recorder().windowCalls.size(), 1u);
        EXPECT_EQ(recorder().windowCalls[0].window, keptView.window);
        ASSERT_TRUE(table.get_size(kept, &width, &height));
        EXPECT_EQ(width, 320u);
        EXPECT_TRUE(table.show(kept));
    }
}

TEST(PluginGuiLoaded, TheShippedLibraryFallsBackToTheHostsWebview) {
    test::LoadedPlugin loaded("octaver", {.webview = true});
    const auto* gui = loaded.instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(loaded.plugin(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_WEBVIEW);
#if defined(_WIN32)
    // This build has no browser engine: its own view cannot open.
    EXPECT_TRUE(gui->is_api_supported(loaded.plugin(), CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->create(loaded.plugin(), CLAP_WINDOW_API_WIN32, false));
#else
    // The Linux view opens for every host, this one too (tests/gui/ opens it).
    EXPECT_TRUE(gui->is_api_supported(loaded.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(loaded.plugin(), CLAP_WINDOW_API_WIN32, false));
#endif
    EXPECT_FALSE(gui->show(loaded.plugin()));
    EXPECT_TRUE(gui->create(loaded.plugin(), CLAP_WINDOW_API_WEBVIEW, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(loaded.plugin(), &width, &height));
    EXPECT_EQ(width, 700u);
    EXPECT_EQ(height, 420u);
    loaded.instance->on_main_thread(loaded.plugin());
    EXPECT_EQ(loaded.host.pageMessages.size(), 1u);
}

} // namespace
} // namespace zelvane
