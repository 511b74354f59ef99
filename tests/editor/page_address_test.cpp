#include "editor/page_address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zelvane {
namespace {

constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

TEST(PageAddress, StartTextKeepsSchemesAndRootsAndRootsTheRest) {
    struct Case {
        const char* uri;
        const char* start;
    };
    const Case cases[] = {
        {"/index.html", "/index.html"},
        {"page/main.html", "/page/main.html"},
        {"C:/ui/index.html", "C:/ui/index.html"}, // the drive letter reads as a scheme
        {"data:text/html,get_uri%20error", "data:text/html,get_uri%20error"},
        {"a+b-c.d:rest", "a+b-c.d:rest"},
        {":rest", "/:rest"},
        {"no scheme:here", "/no scheme:here"},
        {"index.html", "/index.html"},
        {"", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(startTextOf(c.uri), c.start) << c.uri;
}

TEST(PageAddress, FileAddressesSplitIntoDirectoryAndStartPath) {
    struct Case {
        const char* text;
        std::string directory;
        const char* startPath;
    };
    const std::string s(1, kSeparator);
    const Case cases[] = {
        {"file:///C:/ui/index.html", "C:" + s + "ui", "/index.html"},
        {"file:C:/ui/deep/page.html", "C:" + s + "ui" + s + "deep", "/page.html"},
        {"file:index.html", "", "index.html"},
        {"file:///", "", ""},
        {"file:dir/", "dir", "/"},
    };
    for (const Case& c : cases) {
        const auto route = directoryRouteOf(c.text);
        ASSERT_TRUE(route.has_value()) << c.text;
        EXPECT_EQ(route->directory, c.directory) << c.text;
        EXPECT_EQ(route->startPath, c.startPath) << c.text;
    }
    for (const char* other : {"/index.html", "File:///C:/ui/index.html", "https://x/y", "file"})
        EXPECT_FALSE(directoryRouteOf(other).has_value()) << other;
}

} // namespace
} // namespace zelvane
