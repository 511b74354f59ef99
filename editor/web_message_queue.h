#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

// One slot of the WebMessageQueue: one complete CBOR message for the page.
// A slot goes free -> claimed (one producer writes `bytes`) -> busy (the
// message is complete and waits for the drain) -> free. The claimed state
// keeps a second producer off a slot whose message is still being written,
// even when the drain's reset of the write counter hands that position out
// again: that producer counts as an overflow and the entire state follows.
// `bytes` keeps the capacity it reaches; it never shrinks.
struct WebMessageSlot {
    enum class State : std::uint8_t { free, claimed, busy };

    // Covers path messages and short messages without allocating.
    static constexpr std::size_t kReservedBytes = 256;

    std::vector<std::uint8_t> bytes;
    std::atomic<State> state{State::free};

    WebMessageSlot() { bytes.reserve(kReservedBytes); }

    bool busy() const { return state.load() == State::busy; }
};

// The ring of outgoing page messages of one instance. Producers on the main
// and the audio thread never block and take no lock; the one consumer, the
// drain, runs on the main thread. All allocation happens at construction and
// when a message outgrows its slot's capacity.
class WebMessageQueue {
public:
    static constexpr std::size_t kSlotCount = 64;

    // Written once at construction, never resized.
    std::vector<WebMessageSlot> slots;
    // The slot the drain sends next; written by the drain alone.
    std::atomic<std::uint64_t> readIndex{0};
    // While set, producers write nothing and the drain sends the entire state.
    std::atomic<bool> sendEntireState{false};
    // Claims so far; a claim's slot is its counter value modulo the slot count.
    std::atomic<std::uint64_t> writeCounter{0};

    WebMessageQueue() : slots(kSlotCount) {}

    // The producer protocol: unless the entire state is due, claims the next
    // slot and appends one message with `writeMessage(bytes)`, then publishes
    // it. A slot that is not free means the queue is full: the message is
    // dropped, one line goes to standard error and the entire state is due.
    // A message that cannot be written (out of memory) is replaced by the
    // entire state too.
    template <class WriteMessage>
    void produce(WriteMessage&& writeMessage) noexcept {
        if (sendEntireState.load()) return;
        WebMessageSlot& slot = slots[writeCounter.fetch_add(1) % kSlotCount];
        WebMessageSlot::State expected = WebMessageSlot::State::free;
        if (!slot.state.compare_exchange_strong(expected, WebMessageSlot::State::claimed)) {
            reportFull();
            return;
        }
        slot.bytes.clear();
        try {
            writeMessage(slot.bytes);
        } catch (...) {
            slot.bytes.clear();
            sendEntireState.store(true);
        }
        slot.state.store(WebMessageSlot::State::busy);
    }

    // Asks the next drain for the entire state: an empty pending slot marks it.
    void requestEntireState() noexcept;

    // Whether the slot at the read position waits or the entire state is due;
    // safe on the audio thread, where a stale answer only moves a main-thread
    // callback by one.
    bool messageWaiting() const;

    // Sends the pending messages in slot order with `deliver(bytes)` until a
    // slot that is not busy. When the entire state is due, the first pending
    // slot is rewritten with `writeEntireState(bytes)` and every other pending
    // message is discarded. Main thread only.
    template <class WriteEntireState, class Deliver>
    void drain(WriteEntireState&& writeEntireState, Deliver&& deliver) noexcept {
        for (;;) {
            const std::uint64_t index = readIndex.load();
            WebMessageSlot& slot = slots[index];
            if (!slot.busy() && !claimForLateEntireState(slot)) return;
            const std::uint64_t nextIndex = (index + 1) % kSlotCount;
            readIndex.store(nextIndex);
            if (sendEntireState.load()) {
                discardPendingExcept(index);
                writeCounter.exchange(nextIndex);
                sendEntireState.store(false);
                slot.bytes.clear();
                try {
                    writeEntireState(slot.bytes);
                } catch (...) {
                    // Out of memory: nothing to send; the page's next "ready" asks again.
                    slot.bytes.clear();
                }
            }
            if (!slot.bytes.empty()) {
                try {
                    deliver(slot.bytes);
                } catch (...) {
                    // A route that fails loses this message, as a refused send does.
                }
            }
            slot.state.store(WebMessageSlot::State::free);
        }
    }

private:
    void reportFull() noexcept;
    // A producer that found its slot taken can report the overflow only after
    // a drain has already sent the entire state and cleared the flag; then no
    // pending slot carries the request and every producer would wait for good.
    // The drain takes the free slot at the read position for it instead.
    bool claimForLateEntireState(WebMessageSlot& slot) noexcept;
    // Frees every busy slot but one; claimed slots stay with their producers.
    void discardPendingExcept(std::uint64_t keptIndex) noexcept;
};

} // namespace zelvane
