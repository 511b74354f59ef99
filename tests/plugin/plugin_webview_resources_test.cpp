#include "plugin/clap_abi.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_streams.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/page_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace zelvane {
namespace {

// The plug-in's "clap.webview/3" table, as a host that shows the page reaches it.
class WebviewResources : public ::testing::Test {
protected:
    const clap_plugin_webview* webview() const {
        return loaded.instance.extension<clap_plugin_webview>(CLAP_EXT_WEBVIEW);
    }
    bool getResource(const char* path, test::OutputStream& out, char* mime, std::uint32_t capacity) {
        return webview()->get_resource(loaded.plugin(), path, mime, capacity, out.stream());
    }

    test::LoadedPlugin loaded{"pitch-shifter-layer1", {.webview = true}};
};

TEST_F(WebviewResources, TheAddressCountsItsTerminatorAndIsCutToTheCapacity) {
    std::array<char, 2047> buffer;
    buffer.fill('x');
    EXPECT_EQ(webview()->get_uri(loaded.plugin(), buffer.data(), buffer.size()), 12);
    EXPECT_STREQ(buffer.data(), "/index.html");
    EXPECT_EQ(buffer.back(), '\0'); // padded to the capacity

    buffer.fill('x');
    EXPECT_EQ(webview()->get_uri(loaded.plugin(), buffer.data(), 5), 12);
    EXPECT_EQ(std::string(buffer.data(), 6), "/index");
    EXPECT_EQ(webview()->get_uri(loaded.plugin(), buffer.data(), 11), 12);
    EXPECT_EQ(std::string(buffer.data(), 12), "/index.htmlx"); // unterminated
    EXPECT_EQ(webview()->get_uri(loaded.plugin(), nullptr, 0), 12);
}

TEST_F(WebviewResources, EveryFileIsServedWithItsTypeAndExactBytes) {
    struct Case {
        const char* path;
        const char* file;
        const char* mime;
    };
    const Case cases[] = {
        {"/index.html", "index.html", "text/html;charset=utf-8"},
        {"/index.html?compact", "index.html", "text/html;charset=utf-8"},
        {"/index.html#top", "index.html", "text/html;charset=utf-8"},
        {"/cbor.min.js", "cbor.min.js", "text/javascript;charset=utf-8"},
        {"/pravok-bundle.min.js", "pravok-bundle.min.js", "text/javascript;charset=utf-8"},
    };
    for (const Case& c : cases) {
        test::OutputStream out;
        std::array<char, 255> mime{};
        ASSERT_TRUE(getResource(c.path, out, mime.data(), mime.size())) << c.path;
        EXPECT_STREQ(mime.data(), c.mime);
        EXPECT_EQ(out.bytes, test::pageFileBytes(c.file)) << c.path;
    }
}

TEST_F(WebviewResources, AnUnknownPathIsRefusedWithItsTypeWritten) {
    struct Case {
        const char* path;
        const char* mime;
    };
    const Case cases[] = {
        {"/index.htmlx", "application/octet-stream"},
        {"/INDEX.HTML", "text/html;charset=utf-8"},
        {"/", "text/html;charset=utf-8"},
        {"/favicon.ico", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        test::OutputStream out;
        std::array<char, 40> mime;
        mime.fill('x');
        EXPECT_FALSE(getResource(c.path, out, mime.data(), mime.size())) << c.path;
        EXPECT_STREQ(mime.data(), c.mime);
        EXPECT_TRUE(out.bytes.empty());
    }
    test::OutputStream out;
    EXPECT_FALSE(getResource(nullptr, out, nullptr, 0));
}

TEST_F(WebviewResources, ATypeLongerThanTheBufferIsCutUnterminated) {
    test::OutputStream out;
    std::array<char, 8> mime;
    mime.fill('x');
    EXPECT_TRUE(getResource("/index.html", out, mime.data(), 4));
    EXPECT_EQ(std::string(mime.data(), 5), "textx");
}

TEST_F(WebviewResources, ShortWritesAreRepeatedUntilEveryByteIsTaken) {
    const std::vector<std::uint8_t> page = test::pageFileBytes("index.html");
    test::OutputStream out(1000);
    std::array<char, 64> mime{};
    ASSERT_TRUE(getResource("/index.html", out, mime.data(), mime.size()));
    EXPECT_EQ(out.bytes, page);
    EXPECT_EQ(out.writes, (page.size() + 999) / 1000);
}

TEST_F(WebviewResources, AStreamThatTakesNothingEndsTheCallWithFalse) {
    test::OutputStream out(1000);
    out.capacity = 2000; // takes nothing on the third write
    std::array<char, 64> mime{};
    ASSERT_GT(test::pageFileBytes("pravok-bundle.min.js").size(), 2000u);
    EXPECT_FALSE(getResource("/pravok-bundle.min.js", out, mime.data(), mime.size()));
    EXPECT_EQ(out.writes, 3u);
    EXPECT_EQ(out.bytes.size(), 2000u);
    EXPECT_FALSE(webview()->get_resource(loaded.plugin(), "/index.html", mime.data(), mime.size(), nullptr));
    const clap_ostream noWrite{.ctx = nullptr, .write = nullptr};
    EXPECT_FALSE(webview()->get_resource(loaded.plugin(), "/index.html", mime.data(), mime.size(), &noWrite));
}

TEST(WebviewResourcesOfEveryEffect, ServeTheSamePage) {
    const std::vector<std::uint8_t> page = test::pageFileBytes("index.html");
    for (const std::string& tail : test::kEffectIdTails) {
        test::LoadedPlugin loaded(tail);
        const auto* webview = loaded.instance.extension<clap_plugin_webview>(CLAP_EXT_WEBVIEW);
        test::OutputStream out;
        std::array<char, 64> mime{};
        ASSERT_TRUE(
            webview->get_resource(loaded.plugin(), "/index.html", mime.data(), mime.size(), out.stream()))
            << tail;
        EXPECT_EQ(out.bytes, page) << tail;
    }
}

} // namespace
} // namespace zelvane
