#include "editor/page_resources.h"

#include "editor/mime_type_table.h"
#include "tests/support/page_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace zelvane {
namespace {

TEST(MimeTypeForPath, FollowsTheLastSegmentsExtensionWithoutQueryOrCase) {
    struct Case {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"/index.html", "text/html;charset=utf-8"},
        {"/index.html?compact", "text/html;charset=utf-8"},
        {"/cbor.min.js", "text/javascript;charset=utf-8"},
        {"/pravok-bundle.min.js", "text/javascript;charset=utf-8"},
        {"/INDEX.HTML", "text/html;charset=utf-8"},
        {"/", "text/html;charset=utf-8"},
        {"", "text/html;charset=utf-8"},
        {"/file.", "text/html;charset=utf-8"},
        {"/index.htmlx", "application/octet-stream"},
        {"/data.JSON", "application/json"},
        {"/img.svg", "image/svg+xml"},
        {"/a?b.png", "application/octet-stream"},
        {"/a#b.png", "application/octet-stream"},
        {"/dir.old/readme", "application/octet-stream"},
        {"/assets/js", "text/javascript;charset=utf-8"},
        {"style.css", "text/css;charset=utf-8"},
        {"/x.tsv", "text/tab-separated-values;charset=utf-8"},
        {"/font.WOFF2", "font/woff2"},
        {"/a.b.c/d.e.wasm#frag", "application/wasm"},
        {"/m.disposition-notification", "message/disposition-notification"},
        {"/\xC3\x89.png", "image/png"},
        {"/\xC3\x89", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(mimeTypeForPath(c.path), c.type) << c.path;
    EXPECT_EQ(mimeTypeForPath(nullptr), "text/html;charset=utf-8");
}

// Rows a browser relies on to run the page and its assets.
TEST(MimeTypeTable, GivesTheRegisteredTypesOfCommonFiles) {
    const std::map<std::string, std::string> expected = {
        {"json", "application/json"},
        {"map", "application/json"},
        {"cjs", "application/node"},
        {"wasm", "application/wasm"},
        {"xhtml", "application/xhtml+xml"},
        {"webmanifest", "application/manifest+json"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"bin", "application/octet-stream"},
        {"dll", "application/octet-stream"},
        {"exe", "application/octet-stream"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpe", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wav", "audio/wave"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"ac", "application/pkix-attr-cert"},
        {"adts", "audio/aac"},
        {"3g2", "video/3gpp2"},
        {"mjs", "text/javascript"},
        {"md", "text/markdown"},
        {"yml", "text/yaml"},
    };
    std::map<std::string, std::string> found;
    for (const MimeTypeRow& row : mimeTypeRows()) {
        if (expected.contains(std::string(row.extension)))
            found[std::string(row.extension)] = std::string(row.type) + "/" + std::string(row.subtype);
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(mimeTypeRows().front().extension, "3g2");
}

TEST(MimeTypeTable, HoldsUniqueSortedKeysInTheirCountsPerType) {
    const std::span<const MimeTypeRow> rows = mimeTypeRows();
    ASSERT_EQ(rows.size(), 432u);
    std::map<std::string, int> perType;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MimeTypeRow& row = rows[i];
        ++perType[std::string(row.type)];
        if (i > 0) {
            EXPECT_LT(rows[i - 1].extension, row.extension);
        }
        EXPECT_TRUE(std::all_of(row.extension.begin(), row.extension.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        })) << row.extension;
        EXPECT_FALSE(row.subtype.empty()) << row.extension;
        longest = std::max(longest, mimeTypeForPath(("/f." + std::string(row.extension)).c_str()).size());
    }
    const std::map<std::string, int> expected = {
        {"application", 232}, {"text", 56},  {"image", 51},  {"audio", 28},
        {"video", 28},        {"model", 25}, {"message", 7}, {"font", 5},
    };
    EXPECT_EQ(perType, expected);
    // A caller's buffer of 40 bytes takes every type with its terminator.
    EXPECT_EQ(longest, 39u);
}

TEST(PageResources, ServeTheFilesOfTheSourceTreeInMatchOrder) {
    const std::string names[] = {"cbor.min.js", "index.html", "pravok-bundle.min.js"};
    ASSERT_EQ(pageResources.size(), 3u);
    for (std::size_t i = 0; i < pageResources.size(); ++i) {
        EXPECT_EQ(pageResources[i].path.substr(1), names[i]);
        EXPECT_EQ(pageResources[i].path.front(), '/');
        const std::vector<std::uint8_t> onDisk = test::pageFileBytes(names[i]);
        EXPECT_TRUE(std::equal(pageResources[i].bytes.begin(), pageResources[i].bytes.end(), onDisk.begin(),
                               onDisk.end()))
            << names[i];
    }
}

TEST(PageResources, MatchAWholePathBeforeItsQueryOrFragment) {
    const PageResource* page = &pageResources[1];
    struct Case {
        const char* path;
        const PageResource* resource;
    };
    const Case cases[] = {
        {"/index.html", page},
        {"/index.html?compact", page},
        {"/index.html#top", page},
        {"/cbor.min.js", &pageResources[0]},
        {"/pravok-bundle.min.js?v=1", &pageResources[2]},
        {"/index.htmlx", nullptr},
        {"/INDEX.HTML", nullptr},
        {"/index.htm", nullptr},
        {"index.html", nullptr},
        {"//index.html", nullptr},
        {"/", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(findPageResource(c.path), c.resource) << (c.path ? c.path : "null");
}

} // namespace
} // namespace zelvane
