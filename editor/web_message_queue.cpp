/*
 * Holds the out-of-line steps of the page message ring: the entire-state request sent as an
 * ordinary produced message, the drain's own claim when that request found no slot, the overflow
 * report, and the discard of pending messages that the entire state replaces.
 */
#include "editor/web_message_queue.h"

#include <cstdio>

namespace zelvane {

void WebMessageQueue::requestEntireState() noexcept {
    // The message stays empty, so the drain delivers nothing for it; when the flag is already set,
    // produce writes nothing and the earlier request stands.
    produce([this](std::vector<std::uint8_t>&) { sendEntireState.store(true); });
}

bool WebMessageQueue::messageWaiting() const {
    return slots[readIndex.load(std::memory_order_relaxed)].busy() || sendEntireState.load();
}

bool WebMessageQueue::claimForLateEntireState(WebMessageSlot& slot) noexcept {
    if (!sendEntireState.load()) return false;
    // A slot still claimed is being written; its publication brings the drain back.
    WebMessageSlot::State expected = WebMessageSlot::State::free;
    if (!slot.state.compare_exchange_strong(expected, WebMessageSlot::State::claimed)) return false;
    slot.bytes.clear();
    return true;
}

void WebMessageQueue::reportFull() noexcept {
    std::fputs("Web message queue full - sending entire state instead\n", stderr);
    sendEntireState.store(true);
}

// keptIndex is the slot the drain is rewriting with the entire state.
void WebMessageQueue::discardPendingExcept(std::uint64_t keptIndex) noexcept {
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        if (i == keptIndex) continue;
        WebMessageSlot::State expected = WebMessageSlot::State::busy;
        slots[i].state.compare_exchange_strong(expected, WebMessageSlot::State::free);
    }
}

} // namespace zelvane
