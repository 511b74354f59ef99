#include "plugin/block_events.h"

#include "effects/frequency_snap.h"

#include "tests/support/clap_event_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zelvane {
namespace {

// Logs every call the walks make, one short line each.
struct RecordingHandler {
    std::vector<std::string> calls;

    void note(const clap_event_header& header, std::int64_t offset) {
        calls.push_back("note " + std::to_string(header.type) + " @" + std::to_string(offset));
    }
    void subBlock(std::uint32_t start, std::uint32_t length) {
        calls.push_back("audio " + std::to_string(start) + "+" + std::to_string(length));
    }
    void paramValue(const clap_event_param_value& event) {
        calls.push_back("param " + std::to_string(event.param_id));
    }
    void unhandled(const clap_event_header& header) {
        calls.push_back("other " + std::to_string(header.type));
    }
};

using Calls = std::vector<std::string>;

Calls walkBlock(const test::InputEvents& in, std::uint32_t frames) {
    RecordingHandler handler;
    walkBlockEvents(in.list(), frames, handler);
    return handler.calls;
}

TEST(BlockEvents, ParameterAndOtherEventsSplitTheBlockWhereTheyTakeEffect) {
    struct Case {
        const char* name;
        std::vector<clap_event_param_value> params;
        Calls expected;
    };
    const Case cases[] = {
        {"no events", {}, {"audio 0+256"}},
        {"at time 0", {test::paramValueEvent(0, 1, 0.5)}, {"param 1", "audio 0+256"}},
        {"two at one time",
         {test::paramValueEvent(100, 1, 0.5), test::paramValueEvent(100, 2, 0.5)},
         {"audio 0+100", "param 1", "param 2", "audio 100+156"}},
        {"unsorted",
         {test::paramValueEvent(100, 1, 0.5), test::paramValueEvent(40, 2, 0.5)},
         {"audio 0+100", "param 1", "param 2", "audio 100+156"}},
        {"past the end takes effect at the end, and what follows too",
         {test::paramValueEvent(300, 1, 0.5), test::paramValueEvent(300, 2, 0.5),
          test::paramValueEvent(100, 3, 0.5)},
         {"audio 0+256", "param 1", "param 2", "param 3"}},
    };
    for (const Case& c : cases) {
        test::InputEvents in;
        for (const auto& event : c.params) in.push(event);
        EXPECT_EQ(walkBlock(in, 256), c.expected) << c.name;
    }
}

TEST(BlockEvents, NoteEventsNeverSplitAndCarryTheirOffsetFromTheBlockPosition) {
    test::InputEvents in;
    in.push(test::noteEvent(CLAP_EVENT_NOTE_ON, 5, -1, 0, 60, 1.0));
    in.push(test::paramValueEvent(10, 1, 0.5));
    in.push(test::midiEvent(15, 0x80, 60, 0));
    in.push(test::headerEvent(20, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT));
    in.push(test::headerEvent(30, 7, CLAP_EVENT_PARAM_VALUE)); // another space: split only
    EXPECT_EQ(walkBlock(in, 64), (Calls{"note 0 @5", "audio 0+10", "param 1", "note 10 @5", "audio 10+10",
                                        "other 9", "audio 20+10", "audio 30+34"}));
}

// A careless host may hand events with a block of no audio; they still
// take effect, in list order.
TEST(BlockEvents, ABlockOfNoFramesStillVisitsItsEvents) {
    test::InputEvents in;
    in.push(test::paramValueEvent(0, 1, 0.5));
    in.push(test::noteEvent(CLAP_EVENT_NOTE_ON, 0, -1, 0, 60, 1.0));
    in.push(test::paramValueEvent(5, 2, 0.5));
    in.push(test::headerEvent(3, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT));
    EXPECT_EQ(walkBlock(in, 0), (Calls{"param 1", "note 0 @0", "param 2", "other 9"}));
}

TEST(BlockEvents, MalformedListsAndEventsAreNeverReadPastTheirHeader) {
    EXPECT_EQ(walkBlock(test::InputEvents{}, 0), Calls{});

    RecordingHandler handler;
    walkBlockEvents(nullptr, 32, handler);
    EXPECT_EQ(handler.calls, Calls{"audio 0+32"});

    // A value event whose header claims the size of a gesture still splits
    // the block but is not applied.
    test::InputEvents in;
    clap_event_param_value shortValue = test::paramValueEvent(8, 1, 0.5);
    shortValue.header.size = sizeof(clap_event_param_gesture);
    in.pushBytes(&shortValue, sizeof(clap_event_param_gesture));
    EXPECT_EQ(walkBlock(in, 32), (Calls{"audio 0+8", "audio 8+24"}));
}

TEST(FlushEvents, AppliesValuesAndReportsEveryOtherCoreEvent) {
    test::InputEvents in;
    in.push(test::paramValueEvent(3, 1, 0.5));
    in.push(test::noteEvent(CLAP_EVENT_NOTE_ON, 0, -1, 0, 60, 1.0));
    in.push(test::midiEvent(0, 0x90, 60, 100));
    in.push(test::headerEvent(0, 7, CLAP_EVENT_NOTE_ON));
    in.push(test::paramGestureEvent(0, 1, true));
    RecordingHandler handler;
    walkFlushEvents(in.list(), handler);
    EXPECT_EQ(handler.calls, (Calls{"param 1", "other 0", "other 10", "other 7"}));

    RecordingHandler none;
    walkFlushEvents(nullptr, none);
    EXPECT_TRUE(none.calls.empty());
}

TEST(NoteActions, ClapNotesCarryTheHostsIdOrTheOneMidiNotesGet) {
    EXPECT_EQ(noteIdOf(7, 0, 60), 7);
    EXPECT_EQ(noteIdOf(-1, 0, 60), -61);
    for (std::int32_t channel : {0, 1, 15})
        for (std::int32_t key : {0, 60, 127})
            EXPECT_EQ(noteIdOf(-1, channel, key), FrequencySnapEffect::anonymousNoteId(channel, key));

    const auto on = noteActionOf(test::noteEvent(CLAP_EVENT_NOTE_ON, 0, -1, 0, 60, 0.5).header);
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->starts);
    EXPECT_EQ(on->id, -61);
    EXPECT_EQ(on->key, 60.0f);
    EXPECT_EQ(on->velocity, 0.5f);

    for (std::uint16_t type : {CLAP_EVENT_NOTE_OFF, CLAP_EVENT_NOTE_CHOKE}) {
        const auto end = noteActionOf(test::noteEvent(type, 0, 8, 0, 60, 0).header);
        ASSERT_TRUE(end);
        EXPECT_FALSE(end->starts);
        EXPECT_EQ(end->id, 8);
    }
}

TEST(NoteActions, OtherEventsAndShortOrUnplayableOnesDoNothing) {
    EXPECT_FALSE(noteActionOf(test::midiEvent(0, 0x90, 60, 64).header));
    clap_event_note_expression expression{};
    expression.header = test::headerEvent(0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_EXPRESSION);
    expression.header.size = sizeof expression;
    EXPECT_FALSE(noteActionOf(expression.header));

    clap_event_note shortNote = test::noteEvent(CLAP_EVENT_NOTE_ON, 0, -1, 0, 60, 1.0);
    shortNote.header.size = sizeof(clap_event_header);
    EXPECT_FALSE(noteActionOf(shortNote.header));

    EXPECT_NE(asMidi(test::midiEvent(0, 0x90, 60, 64).header), nullptr);
    clap_event_midi shortMidi = test::midiEvent(0, 0x90, 60, 64);
    shortMidi.header.size = 18;
    EXPECT_EQ(asMidi(shortMidi.header), nullptr);

    // Velocities outside [0, 1] are held to it; one that is no number is silent.
    EXPECT_EQ(noteActionOf(test::noteEvent(CLAP_EVENT_NOTE_ON, 0, 1, 0, 60, std::nan("")).header)->velocity,
              0.0f);
    EXPECT_EQ(noteActionOf(test::noteEvent(CLAP_EVENT_NOTE_ON, 0, 1, 0, 60, 1e300).header)->velocity, 1.0f);
}

TEST(EventHeader, PrintsItsFiveFieldsOnStandardOutput) {
    clap_event_header header = test::headerEvent(12, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT);
    header.flags = CLAP_EVENT_IS_LIVE;
    ::testing::internal::CaptureStdout();
    printEventHeader(header);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "header->size = 16\nheader->time = 12\nheader->space_id = 0\nheader->type = 9\n"
              "header->flags = 1\n");
}

} // namespace
} // namespace zelvane
