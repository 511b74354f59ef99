#include "render/param_catalog.h"
#include "render/render_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zelvane::test {
namespace {

// A plug-in's parameter table with given names and modules, as a plug-in
// that groups its parameters in modules shows them; the texts are plain
// numbers.
struct FakeParams {
    struct Entry {
        clap_id id;
        const char* module;
        const char* name;
    };

    explicit FakeParams(std::vector<Entry> list) : entries(std::move(list)) {
        plugin.plugin_data = this;
        table.count = [](const clap_plugin* p) { return std::uint32_t(self(p).entries.size()); };
        table.get_info = [](const clap_plugin* p, std::uint32_t index, clap_param_info* info) {
            const Entry& entry = self(p).entries.at(index);
            *info = clap_param_info{};
            info->id = entry.id;
            std::strncpy(info->name, entry.name, sizeof info->name - 1);
            std::strncpy(info->module, entry.module, sizeof info->module - 1);
            info->max_value = 1.0;
            return true;
        };
        table.value_to_text = [](const clap_plugin*, clap_id, double value, char* text, std::uint32_t size) {
            std::snprintf(text, size, "%g", value);
            return true;
        };
        table.text_to_value = [](const clap_plugin*, clap_id, const char* text, double* value) {
            *value = std::atof(text);
            return true;
        };
    }

    static FakeParams& self(const clap_plugin* p) { return *static_cast<FakeParams*>(p->plugin_data); }

    std::vector<Entry> entries;
    clap_plugin plugin{};
    clap_plugin_params table{};
};

FakeParams grouped() {
    return FakeParams({{11, "peaks", "smoothing"},
                       {12, "gains", "smoothing"},
                       {13, "", "mix"},
                       {14, "engine/advanced", "overlap"}});
}

// Where a plug-in gives modules, a name two parameters share is told apart
// by its module path, or by any trailing part of it one parameter alone has.
TEST(ParamCatalog, FindsParametersByModulePathNameOrId) {
    FakeParams params = grouped();
    const ParamCatalog catalog(params.plugin, params.table);
    const struct {
        const char* key;
        clap_id id;
    } cases[] = {
        {"peaks/smoothing", 11},  {"GAINS/Smoothing", 12},         {"mix", 13}, {"overlap", 14},
        {"advanced/overlap", 14}, {"engine/advanced/overlap", 14}, {"12", 12},  {"0xd", 13},
    };
    for (const auto& c : cases) EXPECT_EQ(catalog.find(c.key).info.id, c.id) << c.key;
    EXPECT_EQ(catalog.all()[0].path, "peaks/smoothing");
    EXPECT_EQ(catalog.all()[2].path, "mix");
}

TEST(ParamCatalog, ANameTwoShareNamesBothPaths) {
    FakeParams params = grouped();
    const ParamCatalog catalog(params.plugin, params.table);
    try {
        catalog.find("smoothing");
        FAIL() << "found one of two";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.failure, RenderFailure::Usage);
        EXPECT_STREQ(error.what(),
                     "parameter \"smoothing\" is ambiguous: name one of peaks/smoothing (id 11), "
                     "gains/smoothing (id 12)");
    }
}

// A near miss of a path or of a name alone suggests the nearest paths; a
// wild guess suggests nothing, and neither a part of a name nor an id no
// parameter has is taken.
TEST(ParamCatalog, UnknownNamesGetTheNearestSuggestions) {
    FakeParams params = grouped();
    const ParamCatalog catalog(params.plugin, params.table);
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {"peaks/smothing",
         "unknown parameter \"peaks/smothing\"; did you mean peaks/smoothing or gains/smoothing?"},
        {"mx", "unknown parameter \"mx\"; did you mean mix?"},
        {"smothing", "unknown parameter \"smothing\"; did you mean peaks/smoothing or gains/smoothing?"},
        {"overlop", "unknown parameter \"overlop\"; did you mean engine/advanced/overlap?"},
        {"frobnicate", "unknown parameter \"frobnicate\" (--list-params"},
        {"moothing", "unknown parameter \"moothing\""},
        {"99", "unknown parameter \"99\""},
    };
    for (const auto& c : cases) {
        try {
            catalog.find(c.key);
            ADD_FAILURE() << c.key << " was found";
        } catch (const RenderError& error) {
            EXPECT_EQ(std::string(error.what()).find(c.message), 0u) << error.what();
        }
    }
}

} // namespace
} // namespace zelvane::test
