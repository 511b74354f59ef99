#include "editor/base64.h"
#include "editor/bridge_script.h"
#include "editor/webview_gui.h"
#include "tests/support/recording_platform_scope.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelvane::webview_gui {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::ScriptValue;
using platform::WindowCall;
using platform::WindowHandle;
using Kind = WindowCall::Kind;

// The recording platform serves under the default origin.
const std::string kOriginText(platform::kHttpsOrigin);
constexpr char kReceive[] = "_WebviewGui_receive64";

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

WindowHandle handle(std::uintptr_t value) { return reinterpret_cast<WindowHandle>(value); }

class WebviewGuiTest : public ::testing::Test {
protected:
    // A view on the recording platform whose resources are `served`, every
    // path the resource function was asked for going to `asked`.
    std::unique_ptr<WebviewGui> open(const std::string& startPath = "/index.html") {
        return WebviewGui::create(WebviewPlatform::win32, startPath,
                                  [this](const char* path, WebviewGui::Resource& resource) {
                                      asked.emplace_back(path);
                                      if (std::string(path) != servedPath) return false;
                                      resource = served;
                                      return true;
                                  });
    }

    // The view's page calls _WebviewGui_receive64 with `arguments`.
    std::optional<platform::ScriptReply> pageCalls(const std::vector<ScriptValue>& arguments) {
        return scope.platform.lastView()->callBound(kReceive, arguments);
    }

    test::RecordingPlatformScope scope;
    std::string servedPath = "/index.html";
    WebviewGui::Resource served{.type = "", .bytes = bytesOf("<html></html>")};
    std::vector<std::string> asked;
    std::vector<Bytes> received;
};

TEST_F(WebviewGuiTest, NoViewForThePlatformNoneOrWhenTheBrowserCannotStart) {
    EXPECT_EQ(WebviewGui::create(WebviewPlatform::none, "/index.html",
                                 [](const char*, WebviewGui::Resource&) { return true; }),
              nullptr);
    EXPECT_TRUE(scope.platform.views.empty());
    scope.platform.refuseViews = true;
    EXPECT_EQ(open(), nullptr);
    EXPECT_TRUE(scope.platform.windowCalls.empty());
}

TEST_F(WebviewGuiTest, EveryWindowingPlatformMakesTheSameViewWithItsOptions) {
    for (WebviewPlatform platform : {WebviewPlatform::win32, WebviewPlatform::cocoa, WebviewPlatform::x11}) {
        auto gui = WebviewGui::create(platform, "/index.html",
                                      [](const char*, WebviewGui::Resource&) { return false; });
        ASSERT_NE(gui, nullptr);
        const platform::WebViewOptions& options = scope.platform.lastView()->options;
        EXPECT_FALSE(options.developerTools);
        EXPECT_TRUE(options.userAgent.empty());
        EXPECT_EQ(options.origin, kOriginText);
        EXPECT_FALSE(kOriginText.ends_with('/'));
    }
}

TEST_F(WebviewGuiTest, ReadyInstallsTheBridgeThenOpensTheStartAddress) {
    auto gui = open("/page/main.html");
    platform::RecordedView& view = *scope.platform.lastView();
    EXPECT_TRUE(view.initScripts.empty());
    EXPECT_TRUE(view.navigations.empty());

    ASSERT_TRUE(view.fireReady());
    ASSERT_EQ(view.initScripts.size(), 1u);
    EXPECT_EQ(view.initScripts[0], bridgeScript());
    EXPECT_EQ(view.bindings.size(), 1u);
    EXPECT_TRUE(view.bindings.contains(kReceive));
    EXPECT_EQ(view.navigations, std::vector<std::string>{kOriginText + "/page/main.html"});
}

TEST_F(WebviewGuiTest, TheBridgeJoinsBothPageFunctionsToTheMessageTraffic) {
    const std::string_view script = bridgeScript();
    for (const char* part :
         {"_WebviewGui_receive64(", "window._WebviewGui_send64 = function", "addEventListener('message'",
          "event.source !== window", "stopImmediatePropagation", "}, true);", "btoa(", "atob("})
        EXPECT_NE(script.find(part), std::string_view::npos) << part;
}

TEST_F(WebviewGuiTest, RequestsAreServedFromTheResourceFunction) {
    auto gui = open();
    platform::RecordedView& view = *scope.platform.lastView();

    const auto page = view.fetch("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->bytes, served.bytes);
    // The resource left its type empty: it follows the path.
    EXPECT_EQ(page->mimeType, "text/html;charset=utf-8");

    servedPath = "/cbor.min.js";
    served.type = "application/x-own";
    const auto script = view.fetch("//cbor.min.js");
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->mimeType, "application/x-own");

    EXPECT_FALSE(view.fetch("/").has_value());
    EXPECT_EQ(asked, (std::vector<std::string>{"/index.html", "/cbor.min.js", "/"}));
}

TEST_F(WebviewGuiTest, SendEvaluatesTheSendFunctionWithBase64) {
    auto gui = open();
    platform::RecordedView& view = *scope.platform.lastView();
    const Bytes message{0x00, 0xFF, 0x10, 'a', 'b'};

    EXPECT_TRUE(gui->send(message.data(), message.size()));
    EXPECT_TRUE(gui->send(nullptr, 0));
    ASSERT_EQ(view.evaluations.size(), 2u);
    EXPECT_EQ(view.evaluations[0],
              "_WebviewGui_send64(\"" + encodeBase64(message.data(), message.size()) + "\");");
    EXPECT_EQ(view.evaluations[1], "_WebviewGui_send64(\"\");");

    view.evaluationAccepted = false;
    EXPECT_FALSE(gui->send(message.data(), message.size()));
    EXPECT_FALSE(gui->send(nullptr, 3));
    EXPECT_EQ(view.evaluations.size(), 3u);
}

TEST_F(WebviewGuiTest, PageMessagesReachTheReceiverDecoded) {
    auto gui = open();
    gui->receiver = [this](const std::uint8_t* bytes, std::uint32_t length) {
        received.emplace_back(bytes, bytes + length);
    };
    ASSERT_TRUE(scope.platform.lastView()->fireReady());

    const Bytes five{1, 2, 3, 4, 5};
    const auto reply = pageCalls({encodeBase64(five.data(), five.size())});
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->error.empty());
    EXPECT_EQ(reply->value, ScriptValue(true));
    // Not base64 after the first group: what came before still arrives.
    pageCalls({std::string("Zm9v*m9v")});
    pageCalls({std::string("")});
    EXPECT_EQ(received, (std::vector<Bytes>{five, bytesOf("foo"), Bytes{}}));
}

TEST_F(WebviewGuiTest, PageCallsWithOtherArgumentsReachNothing) {
    auto gui = open();
    gui->receiver = [this](const std::uint8_t* bytes, std::uint32_t length) {
        received.emplace_back(bytes, bytes + length);
    };
    ASSERT_TRUE(scope.platform.lastView()->fireReady());

    const std::vector<std::vector<ScriptValue>> wrongCounts = {{},
                                                               {std::string("AQID"), std::string("AQID")}};
    for (const auto& arguments : wrongCounts) {
        const auto reply = pageCalls(arguments);
        ASSERT_TRUE(reply.has_value());
        EXPECT_TRUE(reply->error.empty());
        EXPECT_EQ(reply->value, ScriptValue(true));
    }
    for (const ScriptValue& notText : {ScriptValue{}, ScriptValue(2.0), ScriptValue(true)}) {
        const auto reply = pageCalls({notText});
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->error, "Value is not a string");
    }
    EXPECT_TRUE(received.empty());

    gui->receiver = nullptr;
    const auto reply = pageCalls({std::string("AQID")});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value, ScriptValue(true));
}

TEST_F(WebviewGuiTest, AttachingSetsTheParentShowsAndUpdatesTheParent) {
    auto gui = open();
    const WindowHandle window = scope.platform.lastView()->window;
    gui->setParent(handle(0xABC0));
    EXPECT_EQ(scope.platform.windowCalls,
              (std::vector<WindowCall>{
                  {.kind = Kind::setParent, .window = window, .parent = handle(0xABC0)},
                  {.kind = Kind::show, .window = window},
                  {.kind = Kind::update, .window = handle(0xABC0)},
              }));
}

TEST_F(WebviewGuiTest, SizesRoundToTheNearestPixel) {
    auto gui = open();
    const WindowHandle window = scope.platform.lastView()->window;
    struct Case {
        double width, height;
        int pixelsWide, pixelsHigh;
    };
    const Case cases[] = {
        {500.4, 299.5, 500, 300},
        {800, 600, 800, 600},
        {0.49, 1e12, 0, INT_MAX},
        {std::nan(""), -3.0, 0, 0},
    };
    for (const Case& c : cases) {
        scope.platform.windowCalls.clear();
        gui->setSize(c.width, c.height);
        EXPECT_EQ(scope.platform.windowCalls, (std::vector<WindowCall>{{.kind = Kind::move,
                                                                        .window = window,
                                                                        .width = c.pixelsWide,
                                                                        .height = c.pixelsHigh,
                                                                        .repaint = true}}))
            << c.width << " x " << c.height;
    }
}

TEST_F(WebviewGuiTest, DestroyingDetachesTheWindowThenEndsTheBrowser) {
    auto gui = open();
    platform::RecordedView& view = *scope.platform.lastView();
    gui.reset();
    EXPECT_EQ(scope.platform.windowCalls,
              (std::vector<WindowCall>{
                  {.kind = Kind::show, .window = view.window},
                  {.kind = Kind::setParent, .window = view.window, .parent = nullptr},
              }));
    EXPECT_FALSE(view.alive());
    EXPECT_FALSE(view.fetch("/index.html").has_value());
    EXPECT_FALSE(view.fireReady());
}

// A served directory with one file inside and one beside it.
class DirectoryFiles : public ::testing::Test {
protected:
    DirectoryFiles() {
        std::filesystem::create_directories(served / "sub");
        write(served / "sub" / "page.html", "<p>inside</p>");
        write(root / "secret.txt", "outside");
    }
    ~DirectoryFiles() override { std::filesystem::remove_all(root); }

    static void write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    bool read(const char* path, WebviewGui::Resource& resource) const {
        return WebviewGui::readDirectoryFile(served.string(), path, resource);
    }

    // One directory per test, so tests running side by side never share one.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        (std::string("zelvane_gui_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::filesystem::path served = root / "served";
};

TEST_F(DirectoryFiles, AFileInsideIsReadWholeWithNoType) {
    WebviewGui::Resource resource;
    ASSERT_TRUE(read("/sub/page.html", resource));
    EXPECT_EQ(resource.bytes, bytesOf("<p>inside</p>"));
    EXPECT_TRUE(resource.type.empty());
}

TEST_F(DirectoryFiles, PathsThatLeaveTheDirectoryOrNameNoFileAreRefused) {
    ASSERT_TRUE(std::filesystem::exists(served / ".." / "secret.txt"));
    for (const char* path :
         {"/../secret.txt", "/sub/../../secret.txt", "/..\\secret.txt", "/sub/.. /../secret.txt",
          "/.../secret.txt", "/C:/secret.txt", "/missing.html", "/", "/sub"}) {
        WebviewGui::Resource resource;
        EXPECT_FALSE(read(path, resource)) << path;
    }
    WebviewGui::Resource resource;
    EXPECT_FALSE(WebviewGui::readDirectoryFile("", "/secret.txt", resource));
}

TEST_F(DirectoryFiles, TheDirectoryOverloadServesFilesWithTheirPathsTypes) {
    test::RecordingPlatformScope scope;
    auto gui = WebviewGui::create(WebviewPlatform::win32, "/sub/page.html", served.string());
    ASSERT_NE(gui, nullptr);
    const auto page = scope.platform.lastView()->fetch("/sub/page.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->bytes, bytesOf("<p>inside</p>"));
    EXPECT_EQ(page->mimeType, "text/html;charset=utf-8");
    EXPECT_FALSE(scope.platform.lastView()->fetch("/../secret.txt").has_value());
}

} // namespace
} // namespace zelvane::webview_gui
