#pragma once

#include "editor/web_ui_effect.h"
#include "params/cbor_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelvane {

// A meter time in seconds as samples at `sampleRate`, truncated toward zero;
// INT32_MIN for a product that is no number or does not fit 32 bits.
std::int32_t meterSamples(double seconds, double sampleRate);

// The item at `cursor` as it stands, tags and all: a tagged item is not the
// item it tags.
inline CborItem itemWithTags(const CborCursor& cursor) {
    CborItem item;
    static_cast<CborCursor&>(item) = cursor;
    item.itemStart = cursor.pos;
    return item;
}

// Whether the item is the definite text `text`, its bytes all inside the buffer.
inline bool isText(const CborCursor& item, const char* text) {
    const std::size_t length = std::strlen(text);
    return item.kind == CborKind::textString && item.arg == length &&
           CborCursor::boundedCount(item) == length && std::memcmp(item.content, text, length) == 0;
}

// The elements of an array after its first: `count` cursors, the ones the
// array does not hold read as errors (which read as the number 0 and apply
// nothing). Never steps past the array's own items.
struct ArrayTail {
    CborCursor first;
    std::uint64_t definiteCount;
    bool definite;

    CborCursor element(std::uint64_t index) const {
        CborCursor item = first;
        for (std::uint64_t i = 0; i < index; ++i) {
            if ((definite && i + 1 >= definiteCount) || item.isError() || item.isBreak())
                return CborCursor::errorAt(item.end, item.end, CborError::endOfData);
            item = CborCursor::next(item);
        }
        if (item.isBreak()) return CborCursor::errorAt(item.end, item.end, CborError::endOfData);
        return item;
    }
};

// One message from the page (Main thread): "ready" or ["ready", ...] asks for
// the entire state, ["meters", interval, hold] (seconds) sets the meter
// counters, ["state", map] and a bare map are page edits; anything else,
// malformed or empty messages included, is ignored.
template <class Effect>
void handleUiMessage(WebUiEffect<Effect>& effect, const std::uint8_t* bytes, std::size_t size) noexcept {
    if (bytes == nullptr) return;
    CborItem message = CborItem::fromCursor(CborCursor::decodeHead(bytes, bytes + size));
    switch (message.kind) {
    case CborKind::textString:
        if (isText(message, "ready")) effect.requestEntireState();
        return;
    case CborKind::map:
    case CborKind::indefiniteMap:
        effect.applyStateMessage(message);
        return;
    case CborKind::array:
    case CborKind::indefiniteArray:
        break;
    default:
        return;
    }

    const bool definite = message.kind == CborKind::array;
    if (definite && CborCursor::boundedCount(message) == 0) return;
    const CborItem first = CborItem::fromCursor(CborCursor::decodeHead(message.content, message.end));
    const ArrayTail tail{first, CborCursor::boundedCount(message), definite};
    if (isText(first, "ready")) {
        effect.requestEntireState();
    } else if (isText(first, "meters")) {
        const double sampleRate = effect.audioEffect.config.sampleRate;
        effect.meterIntervalSamples.exchange(meterSamples(CborCursor::asDouble(tail.element(1)), sampleRate));
        effect.meterHoldSamples.exchange(meterSamples(CborCursor::asDouble(tail.element(2)), sampleRate));
    } else if (isText(first, "state")) {
        effect.applyStateMessage(itemWithTags(tail.element(1)));
    }
}

} // namespace zelvane
