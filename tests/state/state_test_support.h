#pragma once

// Helpers shared by the state tests: loading, saving and page-edit reading of
// an effect's parameters bound to a recording owner.

#include "params/cbor_reader.h"
#include "state/change_filter.h"
#include "state/state_reader.h"
#include "state/state_writer.h"
#include "tests/support/recording_param_owner.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zelvane::test {

using Bytes = std::vector<std::uint8_t>;

// One piece of an expected byte sequence: a byte, or an ASCII text's bytes.
struct BytePart {
    Bytes bytes;
    BytePart(int byte) : bytes{static_cast<std::uint8_t>(byte)} {}
    BytePart(const char* text) : bytes(text, text + std::string_view(text).size()) {}
};

// Bytes given as heads and texts in document order, as the formats list them.
inline Bytes spelled(std::initializer_list<BytePart> parts) {
    Bytes bytes;
    for (const BytePart& part : parts) bytes.insert(bytes.end(), part.bytes.begin(), part.bytes.end());
    return bytes;
}

inline CborItem firstItem(const Bytes& bytes) {
    return CborItem::fromCursor(CborCursor::decodeHead(bytes.data(), bytes.data() + bytes.size()));
}

template <class Params>
Bytes savedState(Params& params) {
    Bytes bytes;
    SavedStateWriter::writeState(params, bytes);
    return bytes;
}

template <class Params>
void loadState(BoundParams<Params>& target, const Bytes& bytes) {
    StateLoadReader reader(firstItem(bytes));
    reader.readDocument(ChangeFilter::idOf(target), target.params);
}

// Applies a page edit and returns what it changed.
template <class Params>
ChangeFilter applyPageEdit(BoundParams<Params>& target, const Bytes& bytes) {
    ChangeFilter changes;
    UiMessageReader reader(changes, firstItem(bytes));
    reader.readMessage(ChangeFilter::idOf(target), target.params);
    return changes;
}

// The "state" echo body of a page edit: the page view through its filter.
template <class Params>
Bytes echoOf(BoundParams<Params>& target, ChangeFilter& changes) {
    Bytes bytes;
    UiStateWriter writer(&changes, bytes, true);
    writer.writeState(ChangeFilter::idOf(target), target.params);
    return bytes;
}

} // namespace zelvane::test
