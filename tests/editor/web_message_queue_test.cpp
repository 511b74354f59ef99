/*
 * Exercises the 64-slot queue that carries byte messages from producers to a drain, reading its
 * public counters and slot states. A producer claims the slot at writeCounter, fills it through a
 * callback and publishes it as busy. The drain walks from readIndex, sending busy slots in order
 * and stopping at the first one not yet published. An overflow, a failed write or
 * requestEntireState sets sendEntireState; the next drain then sends one message from its first
 * callback in place of everything pending, and until then producers claim nothing. Several tests
 * set the counters and slot states by hand to stand a producer mid-write.
 */
#include "editor/web_message_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Slot = WebMessageSlot;

// The exact text written to stderr on overflow; the overflow test expects it once even when two
// producers overflow in a row.
const std::string kFullLine = "Web message queue full - sending entire state instead\n";

void produceByte(WebMessageQueue& queue, std::uint8_t byte) {
    queue.produce([byte](Bytes& bytes) { bytes.push_back(byte); });
}

// Drains and returns what was sent; the entire state is the single byte 0xEE.
std::vector<Bytes> drained(WebMessageQueue& queue) {
    std::vector<Bytes> sent;
    // The first callback writes the entire state and the second receives each message in the order
    // it is sent.
    queue.drain([](Bytes& bytes) { bytes.push_back(0xEE); },
                [&](const Bytes& bytes) { sent.push_back(bytes); });
    return sent;
}

// A queue whose read and write positions both stand at `index`.
void startAt(WebMessageQueue& queue, std::uint64_t index) {
    queue.readIndex = index;
    queue.writeCounter = index;
}

std::size_t pendingSlots(const WebMessageQueue& queue) {
    std::size_t pending = 0;
    // Counts every slot waiting for the drain, including the empty slot that a pending
    // entire-state request holds.
    for (const Slot& slot : queue.slots) pending += slot.busy() ? 1u : 0u;
    return pending;
}

TEST(WebMessageQueue, StartsWithSixtyFourFreeSlotsOfReservedCapacity) {
    WebMessageQueue queue;
    ASSERT_EQ(queue.slots.size(), 64u);
    for (const Slot& slot : queue.slots) {
        EXPECT_FALSE(slot.busy());
        EXPECT_GE(slot.bytes.capacity(), 256u);
    }
    EXPECT_TRUE(drained(queue).empty());
}

TEST(WebMessageQueue, AnEntireStateRequestHoldsBackEveryProducerUntilTheDrain) {
    WebMessageQueue queue;
    queue.requestEntireState();
    // The request claims slot 0 as a message would, moving writeCounter from 0 to 1, but leaves
    // the slot's bytes empty.
    EXPECT_EQ(queue.writeCounter, 1u);
    EXPECT_TRUE(queue.slots[0].busy());
    EXPECT_TRUE(queue.slots[0].bytes.empty());
    EXPECT_TRUE(queue.sendEntireState);
    EXPECT_EQ(pendingSlots(queue), 1u);

    // While the entire state is due, neither a message nor a second request claims a slot, so
    // writeCounter stays 1.
    produceByte(queue, 1);
    queue.requestEntireState();
    EXPECT_EQ(queue.writeCounter, 1u);

    // The byte 1 produced meanwhile is never sent; only the entire state reaches the sender, and
    // readIndex moves past slot 0.
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{0xEE}});
    EXPECT_EQ(queue.readIndex, 1u);
    EXPECT_EQ(queue.writeCounter, 1u);
    EXPECT_FALSE(queue.sendEntireState);
    EXPECT_EQ(pendingSlots(queue), 0u);
}

TEST(WebMessageQueue, OverflowWritesOneLineAndAsksForTheEntireState) {
    WebMessageQueue queue;
    for (int i = 0; i < 64; ++i) produceByte(queue, static_cast<std::uint8_t>(i));
    EXPECT_EQ(pendingSlots(queue), 64u);

    ::testing::internal::CaptureStderr();
    // With slots 0 to 63 full, the 65th produce finds its slot still busy, prints the line and
    // sets the flag, moving writeCounter to 65. The 66th sees the flag and neither claims nor
    // prints.
    produceByte(queue, 64);
    produceByte(queue, 65);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kFullLine);
    EXPECT_TRUE(queue.sendEntireState);
    EXPECT_EQ(queue.writeCounter, 65u);
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{0xEE}});
}

TEST(WebMessageQueue, DrainSendsInSlotOrderAndStopsAtTheFirstUnpublishedSlot) {
    WebMessageQueue queue;
    startAt(queue, 3);
    produceByte(queue, 3);
    // Slot 4 is claimed and writeCounter moved past it, as if a producer had taken the slot and
    // not yet published it.
    queue.slots[4].state = Slot::State::claimed; // a producer still writing
    queue.writeCounter = 5;
    produceByte(queue, 5);

    // Slot 5 is published, yet the drain stops at claimed slot 4; the next drain resumes there
    // once slot 4 turns busy.
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{3}});
    EXPECT_EQ(queue.readIndex, 4u);
    queue.slots[4].bytes = {4};
    queue.slots[4].state = Slot::State::busy;
    EXPECT_EQ(drained(queue), (std::vector<Bytes>{{4}, {5}}));
}

TEST(WebMessageQueue, EntireStateReplacesEveryPendingMessageInTheFirstSlot) {
    WebMessageQueue queue;
    startAt(queue, 3);
    produceByte(queue, 3);
    produceByte(queue, 4);
    produceByte(queue, 5);
    queue.requestEntireState();

    // The entire state goes into slot 3, the first pending slot, and slots 4 and 5 are dropped, so
    // readIndex and writeCounter both end at 4.
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{0xEE}});
    EXPECT_EQ(queue.readIndex, 4u);
    EXPECT_EQ(queue.writeCounter, 4u);
    EXPECT_EQ(pendingSlots(queue), 0u);
}

TEST(WebMessageQueue, ReadPositionWrapsAfterTheLastSlot) {
    WebMessageQueue queue;
    startAt(queue, 63);
    produceByte(queue, 63);
    // Counter 64 lands in slot 0.
    produceByte(queue, 0);
    EXPECT_TRUE(queue.messageWaiting());
    EXPECT_EQ(drained(queue), (std::vector<Bytes>{{63}, {0}}));
    // readIndex wraps from 63 to 0, then advances to 1 once both messages are sent.
    EXPECT_EQ(queue.readIndex, 1u);
    EXPECT_FALSE(queue.messageWaiting());
}

TEST(WebMessageQueue, ASlotStillBeingWrittenIsNeverClaimedAgainAfterTheDrainsReset) {
    // A producer claims slot 6 and is still writing when the drain sends the
    // entire state from slot 5 and moves the write counter back to 6; the next
    // producer then lands on the slot in use.
    WebMessageQueue queue;
    startAt(queue, 5);
    produceByte(queue, 5);
    std::vector<Bytes> sent;
    std::string stderrText;
    queue.produce([&](Bytes& bytes) {
        bytes.push_back(0xA0);
        // The producer holding slot 6 is still writing when the drain sends the entire state from
        // slot 5 and sets writeCounter back to 6.
        queue.requestEntireState();
        sent = drained(queue);
        EXPECT_EQ(queue.writeCounter, 6u);
        ::testing::internal::CaptureStderr();
        // This producer lands on slot 6, still claimed, so it reports overflow and sets the flag
        // rather than writing there.
        produceByte(queue, 0xB0);
        stderrText = ::testing::internal::GetCapturedStderr();
        bytes.push_back(0xA1);
    });
    EXPECT_EQ(sent, std::vector<Bytes>{{0xEE}});
    EXPECT_EQ(stderrText, kFullLine);
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{0xEE}})
        << "the intact message is replaced by the entire state its overflow asked for";
}

TEST(WebMessageQueue, AnOverflowReportedAfterTheDrainsResetStillGetsItsEntireState) {
    // A producer found its slot taken, then the drain sent the entire state and
    // cleared the flag before the producer set it again: no slot is pending.
    WebMessageQueue queue;
    drained(queue);
    startAt(queue, 9);
    // The flag is set with no slot claimed, as a producer that overflowed after the drain's reset
    // would leave it.
    queue.sendEntireState = true;
    EXPECT_TRUE(queue.messageWaiting()) << "the audio thread must still ask for the drain";
    // The drain writes the entire state into slot 9 itself and moves writeCounter to 10, so the
    // next message follows on from there.
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{0xEE}});
    EXPECT_FALSE(queue.sendEntireState);
    EXPECT_EQ(queue.writeCounter, 10u);
    produceByte(queue, 7);
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{7}});
}

TEST(WebMessageQueue, AnEntireStateDueBehindASlotBeingWrittenWaitsForIt) {
    WebMessageQueue queue;
    drained(queue);
    std::vector<Bytes> sentMeanwhile;
    queue.produce([&](Bytes& bytes) {
        bytes.push_back(1);
        queue.sendEntireState = true;
        // The flag is set while slot 0 is still claimed, so this drain stops at once and sends
        // nothing.
        sentMeanwhile = drained(queue);
    });
    EXPECT_TRUE(sentMeanwhile.empty());
    // Once slot 0 is published, its byte 1 is replaced by the entire state, and nothing is left
    // waiting.
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{0xEE}});
    EXPECT_FALSE(queue.messageWaiting());
}

TEST(WebMessageQueue, AMessageThatCannotBeWrittenBecomesTheEntireState) {
    WebMessageQueue queue;
    queue.produce([](Bytes& bytes) {
        bytes.push_back(1);
        // The exception does not leave produce; the flag is set instead, so the half-written
        // message is never sent.
        throw std::bad_alloc();
    });
    EXPECT_TRUE(queue.sendEntireState);
    EXPECT_EQ(drained(queue), std::vector<Bytes>{{0xEE}});
}

} // namespace
} // namespace zelvane
