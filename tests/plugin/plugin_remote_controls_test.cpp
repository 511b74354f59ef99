#include "plugin/clap_abi.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using test::kEffectIdTails;

constexpr clap_id kLatencyMsId = 0x06A04C69;

const clap_plugin_remote_controls* remoteControlsOf(const test::LoadedPlugin& loaded) {
    return loaded.instance.extension<clap_plugin_remote_controls>(CLAP_EXT_REMOTE_CONTROLS);
}

std::vector<clap_remote_controls_page> pagesOf(const test::LoadedPlugin& loaded) {
    const clap_plugin_remote_controls* controls = remoteControlsOf(loaded);
    std::vector<clap_remote_controls_page> pages;
    for (std::uint32_t i = 0; i < controls->count(loaded.plugin()); ++i) {
        clap_remote_controls_page page{};
        EXPECT_TRUE(controls->get(loaded.plugin(), i, &page));
        pages.push_back(page);
    }
    return pages;
}

// A controller maps knobs to ids: every id must be a parameter of the
// effect, no knob of a page may repeat another, pages are told apart by id.
TEST(PluginRemoteControls, PagesNameOnlyTheEffectsParametersOncePerPage) {
    for (const std::string& tail : kEffectIdTails) {
        SCOPED_TRACE(tail);
        test::LoadedPlugin loaded(tail);
        ASSERT_NE(remoteControlsOf(loaded), nullptr);
        const std::vector<clap_id> ids = loaded.instance.paramIds();
        const std::set<clap_id> known(ids.begin(), ids.end());
        const std::vector<clap_remote_controls_page> pages = pagesOf(loaded);
        ASSERT_GE(pages.size(), 1u);
        ASSERT_LE(pages.size(), 2u);
        std::set<clap_id> pageIds;
        std::set<clap_id> mapped;
        for (const clap_remote_controls_page& page : pages) {
            SCOPED_TRACE(page.page_name);
            EXPECT_TRUE(pageIds.insert(page.page_id).second);
            EXPECT_NE(page.page_name[0], '\0');
            EXPECT_EQ(page.page_name[CLAP_NAME_SIZE - 1], '\0');
            EXPECT_EQ(page.section_name[CLAP_NAME_SIZE - 1], '\0');
            EXPECT_FALSE(page.is_for_preset);
            std::set<clap_id> onPage;
            for (clap_id id : page.param_ids) {
                if (id == CLAP_INVALID_ID) continue;
                EXPECT_EQ(known.count(id), 1u) << id;
                EXPECT_TRUE(onPage.insert(id).second) << id;
                mapped.insert(id);
            }
        }
        // The first knob plays the effect; the engine waits on the last page.
        EXPECT_NE(pages.front().param_ids[0], kLatencyMsId);
        EXPECT_EQ(pages.back().param_ids[0], kLatencyMsId);
        // Every parameter has a knob, but where sixteen knobs are too few.
        EXPECT_GE(mapped.size(), std::min<std::size_t>(ids.size(), 16) - 1);
    }
}

TEST(PluginRemoteControls, PitchShifterOpensWithTheShiftAndTheTimbre) {
    test::LoadedPlugin loaded("pitch-shifter-layer1");
    const clap_remote_controls_page first = pagesOf(loaded).front();
    EXPECT_EQ(first.param_ids[0], loaded.instance.paramIdNamed("semitones"));
    EXPECT_EQ(first.param_ids[1], loaded.instance.paramIdNamed("timbre"));
}

// Hosts from before CLAP 1.2 ask by the draft's id and get the same table;
// pages past the last and a missing record are refused untouched.
TEST(PluginRemoteControls, DraftIdAnswersAndBadQueriesAreRefused) {
    test::LoadedPlugin loaded("octaver");
    const clap_plugin_remote_controls* controls = remoteControlsOf(loaded);
    EXPECT_EQ(loaded.instance.extension<clap_plugin_remote_controls>(CLAP_EXT_REMOTE_CONTROLS_COMPAT),
              controls);
    const std::uint32_t count = controls->count(loaded.plugin());
    clap_remote_controls_page page{};
    page.page_id = 77;
    EXPECT_FALSE(controls->get(loaded.plugin(), count, &page));
    EXPECT_FALSE(controls->get(loaded.plugin(), UINT32_MAX, &page));
    EXPECT_EQ(page.page_id, 77u);
    EXPECT_FALSE(controls->get(loaded.plugin(), 0, nullptr));
}

} // namespace
} // namespace zelvane
