#include "params/registries.h"
#include "state/param_page_form.h"
#include "tests/state/state_test_support.h"

#include <gtest/gtest.h>

namespace zelvane::test {
namespace {

using Events = std::vector<std::string>;

Bytes pageEntries(ParamRange& param) {
    Bytes bytes;
    CborWriter out(bytes);
    writePageEntries(out, param);
    return bytes;
}

Bytes pageEntries(ParamStepped& param) {
    Bytes bytes;
    CborWriter out(bytes);
    writePageEntries(out, param);
    return bytes;
}

TEST(PageForm, WritesARangeParameterWithItsTextsAndUnitPosition) {
    ParamRange mix(5.0);
    KeyPathRegistry(nullptr)
        .bindRange("mix", mix)
        .setNameDesc("Mix", "")
        .setRange(0.0, 50.0, 100.0)
        .addUnit("%", 1, kLowestFinite, kHighestFinite);
    mix.value = 7.5;

    const Bytes expected = spelled({
        0x65,        "value", 0xFB,
        0x40,        0x1E,    0,
        0,           0,       0,
        0,           0,       0x65,
        "$type",     0x6A,    "ParamRange",
        0x64,        "name",  0x63,
        "Mix",       0x6C,    "defaultValue",
        0xFB,        0x40,    0x14,
        0,           0,       0,
        0,           0,       0,
        0x64,        "text",  0x63,
        "7.5",       0x69,    "textUnits",
        0x61,        "%",     0x67,
        "gesture",   0xF4,    0x69,
        "rangeUnit", 0xFB,    0x3F,
        0xB3,        0x33,    0x33,
        0x33,        0x33,    0x33,
        0x33,
    });
    EXPECT_EQ(pageEntries(mix), expected);
}

TEST(PageForm, WritesASteppedParameterWithItsOptionText) {
    ParamStepped mode(1);
    KeyPathRegistry(nullptr)
        .bindStepped("mode", mode)
        .setNameDesc("mode", "")
        .setNextOptionValue(0)
        .addOption("off")
        .addOption("on");
    const Bytes expected = spelled({
        0x65,   "value", 0x01, 0x65,   "$type", 0x6C,   "ParamStepped", 0x63,   "low", 0x00, 0x64,
        "high", 0x01,    0x64, "name", 0x64,    "mode", 0x64,           "text", 0x62,  "on",
    });
    EXPECT_EQ(pageEntries(mode), expected);

    ParamStepped bare(0);
    KeyPathRegistry(nullptr).bindStepped("bare", bare);
    bare.value = -2;
    const Bytes bareEntries = pageEntries(bare);
    EXPECT_EQ(bareEntries[6], 0x21);
    EXPECT_EQ(Bytes(bareEntries.end() - 3, bareEntries.end()), spelled({0x62, "-2"}));
}

TEST(PageForm, AValueChangedWhileWritingIsReportedAndQueued) {
    RecordingParamOwner owner;
    ParamRange param(1.0);
    KeyPathRegistry(&owner).bindRange("x", param).setRange(0.0, 1.0, 2.0);
    param.index = 4;
    // The curve's warp runs between the two reads: it stands in for the audio
    // thread setting the value meanwhile.
    param.info->warpIn = [&](double y) {
        param.value = 1.5;
        return y;
    };
    const Bytes entries = pageEntries(param);
    EXPECT_EQ(Bytes(entries.begin() + 6, entries.begin() + 15), (Bytes{0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}))
        << "the value the object began with";
    EXPECT_EQ(owner.events, (Events{"range 4 1.5", "queue x"}));
}

} // namespace
} // namespace zelvane::test
