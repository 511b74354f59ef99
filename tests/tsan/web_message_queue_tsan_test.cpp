// Built with ThreadSanitizer (ZELVANE_TSAN): two producer threads and the
// drain on the main thread share one queue, as the audio thread, the main
// thread's producers and the drain do in an instance. ThreadSanitizer reports
// any write to a slot that another thread can see at the same time; the
// checks below catch torn, mixed or reordered messages.
#include "editor/web_message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kEntireState = 0xEE;
constexpr std::uint32_t kMessagesPerProducer = 20000;

// [producer, sequence number (4 bytes), then a filler of varying length whose
// bytes depend on both]: the lengths make slots grow past their reserve.
void writeMessage(Bytes& bytes, std::uint8_t producer, std::uint32_t sequence) {
    bytes.push_back(producer);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(sequence >> shift));
    const std::size_t filler = 1 + (sequence * 37u + producer) % 400u;
    for (std::size_t i = 0; i < filler; ++i)
        bytes.push_back(static_cast<std::uint8_t>(sequence + producer + i));
}

struct Received {
    std::size_t messages = 0;
    std::size_t entireStates = 0;
    bool malformed = false;

    void check(const Bytes& bytes) {
        if (bytes.size() == 1 && bytes[0] == kEntireState) {
            ++entireStates;
            return;
        }
        if (bytes.size() < 6 || bytes[0] > 1) {
            malformed = true;
            return;
        }
        const std::uint8_t producer = bytes[0];
        const std::uint32_t sequence = (std::uint32_t{bytes[1]} << 24) | (std::uint32_t{bytes[2]} << 16) |
                                       (std::uint32_t{bytes[3]} << 8) | bytes[4];
        Bytes expected;
        writeMessage(expected, producer, sequence);
        if (bytes != expected) malformed = true;
        ++messages;
    }
};

TEST(WebMessageQueueThreads, TwoProducersAndTheDrainNeverShareASlot) {
    WebMessageQueue queue;
    std::atomic<int> producersRunning{2};
    const auto produce = [&](std::uint8_t producer) {
        for (std::uint32_t sequence = 0; sequence < kMessagesPerProducer; ++sequence) {
            queue.produce([&](Bytes& bytes) { writeMessage(bytes, producer, sequence); });
            // Paced so that the drain keeps up most of the time and delivers
            // messages between the overflows.
            std::this_thread::yield();
        }
        --producersRunning;
    };
    std::thread first(produce, 0);
    std::thread second(produce, 1);

    Received received;
    const auto drain = [&] {
        queue.drain([](Bytes& bytes) { bytes.push_back(kEntireState); },
                    [&](const Bytes& bytes) { received.check(bytes); });
    };
    for (int round = 0; producersRunning > 0; ++round) {
        // The main thread asks for the entire state now and then, as a page's "ready" does.
        if (round % 50 == 0) queue.requestEntireState();
        drain();
        std::this_thread::yield();
    }
    first.join();
    second.join();
    drain();

    EXPECT_FALSE(received.malformed);
    EXPECT_GT(received.messages, 0u);
    EXPECT_GT(received.entireStates, 0u);

    // A message claimed before an entire-state drain and published after it
    // can wait ahead of the read position. One more lap of the ring, each
    // message drained at once, reaches every such slot: the queue ends empty.
    for (std::uint32_t sequence = 0; sequence < WebMessageQueue::kSlotCount; ++sequence) {
        queue.produce([&](Bytes& bytes) { writeMessage(bytes, 0, sequence); });
        drain();
    }
    drain();
    EXPECT_FALSE(received.malformed);
    EXPECT_FALSE(queue.sendEntireState.load());
    for (const WebMessageSlot& slot : queue.slots) EXPECT_EQ(slot.state.load(), WebMessageSlot::State::free);
}

} // namespace
} // namespace zelvane
