#pragma once

// The two reading storages of the `state` members (params/storage.h):
// StateLoadReader applies a saved-state document, UiMessageReader a page
// edit. Both walk CBOR maps against the live structures in place, entry by
// entry: every field offered for an entry tests the entry's key and at most
// one consumes it. A read never fails towards its caller: unknown keys and
// values of the wrong shape are passed over, a malformed item ends the walk
// that meets it, and nothing applied before is undone.

#include "params/cbor_reader.h"
#include "params/param.h"
#include "params/storage.h"
#include "params/typed_array.h"
#include "state/change_filter.h"

#include <cstddef>
#include <cstdint>

namespace zelvane {

// The reader both storages share: the key test, the map walk, the descent
// into nested objects, change marking and the field readers. Built on the
// caller's stack for one document on one thread; owns nothing. It allocates
// only where a page edit resizes a float vector (never beyond what the
// message's bytes can fill) and where it records a change.
class StateReader {
public:
    ChangeFilter* changes;
    // The object whose fields are being read; switched by every descent.
    ChangeFilter::ObjectId currentObject;
    // Set when a field read in the current entry, or below it, changed.
    bool changed = false;
    // The reader's cursor: an entry's key while the entry is applied, then
    // wherever the consuming field left it.
    CborItem item;
    bool includeAnalysis;

    StateReader(ChangeFilter* changeFilter, bool readsAnalysis, const CborItem& start)
        : changes(changeFilter), item(start), includeAnalysis(readsAnalysis) {}

    // The key of the entry being applied (null outside entries) and the
    // reader's current text key both equal `name`, byte for byte.
    bool matchesKey(const char* name) const;

    void readInt(const char* name, std::int32_t& field);
    void readDouble(const char* name, double& field);
    void readBool(const char* name, bool& field);

    // Records a change of the current object.
    void markChanged();

    // Reads the top-level map at `item`, running `entryBody()` per entry with
    // `top` current; `top` enters `partial` when something changed. Anything
    // but a map reads nothing.
    void readTopLevel(ChangeFilter::ObjectId top, auto&& entryBody);

    // The walk over one map: `entryBody()` runs once per entry with `item` on
    // the entry's key. Returns the cursor after the map, or the error item
    // that ended the walk. `mapChanged` is set when an entry changed something.
    template <class EntryBody>
    CborCursor readMap(CborCursor map, EntryBody&& entryBody, bool& mapChanged);

    // Descends into the map under `name` with `object` current, running
    // `entryBody()` per entry; a value that is not an untagged map is passed
    // over. The object enters `partial` when something in it changed.
    template <class Object, class EntryBody>
    void readObject(const char* name, Object& object, EntryBody&& entryBody);

    // The analysis record, read only while `includeAnalysis` is set: "hz"
    // and "energy", each as an array, a typed array or an index map.
    template <class Record>
    void analysisSpectrum(const char* name, Record& record) {
        if (includeAnalysis) readAnalysisSpectrum(name, record);
    }
    template <class Record>
    void readAnalysisSpectrum(const char* name, Record& record);

    // A parameter block: its fields run once per entry of its map.
    template <class Block>
    void descendInto(const char* key, Block& block, auto& storage) {
        readObject(key, block, [&] { block.state(storage); });
    }

private:
    struct KeyFilter {
        const std::uint8_t* bytes = nullptr;
        std::uint64_t length = 0;
    };
    KeyFilter keyFilter;

    // Moves the cursor part of `item` over the whole item it stands on.
    void stepItem();
    // Steps from the key to its value and past it; returns the value, tags skipped.
    CborItem takeValue();

    template <class PairBody>
    static CborCursor walkMap(CborCursor map, PairBody&& pairBody);
    template <class EntryBody>
    void applyEntry(const CborCursor& key, EntryBody& entryBody, bool& mapChanged);
    // A definite text of one or more ASCII digits, read modulo 2^64.
    static bool decimalPosition(const CborItem& key, std::uint64_t& position);

    template <class Rows>
    void readFloatRows(const char* name, Rows& rows);
    // Reads the value at `item` into one float vector.
    template <class FloatVector>
    void readFloatArray(FloatVector& floats);
    template <class FloatVector>
    void readFloatVector(FloatVector& floats);
    template <class Vector, class ReadElement>
    CborCursor forEachArrayItem(CborCursor array, Vector& target, ReadElement&& readElement,
                                bool& anyChanged);
    template <class Vector, class ReadElement>
    CborCursor readIndexMap(CborCursor map, Vector& target, ReadElement&& readElement, bool& mapChanged);
    template <class Vector, class ReadElement>
    void readIndexEntry(const CborCursor& key, const CborCursor& value, Vector& target,
                        ReadElement& readElement, bool& mapChanged);
    void readFloat(float& element);
    template <class Record>
    void readSpectrumHz(Record& record);
};

// Applies a saved-state document: every entry's "value" is taken as read,
// without clamping; a NaN is never stored. A changed value queues its page
// message; no host hook runs. No change filter; "version" is read and
// ignored; "analysisSpectrum" is never read.
class StateLoadReader : public StateReader {
public:
    explicit StateLoadReader(const CborItem& document) : StateReader(nullptr, false, document) {}

    // Applies the document at `item` to `effect`, standing for `top`.
    template <class Effect>
    void readDocument(ChangeFilter::ObjectId top, Effect& effect) {
        readTopLevel(top, [&] { effect.state(*this); });
    }

    void nameDesc(const char*, const char*) {}
    void version(std::int32_t) {
        std::int32_t ignored = 0;
        readInt("version", ignored);
    }
    template <class Block>
    void block(const char* key, Block& inner) {
        descendInto(key, inner, *this);
    }
    IgnoredRangeDescription field(const char* key, ParamRange& param) {
        readObject(key, param, [&] { readValue(param); });
        return {};
    }
    IgnoredSteppedDescription field(const char* key, ParamStepped& param) {
        readObject(key, param, [&] { readValue(param); });
        return {};
    }

private:
    void readValue(ParamRange& param);
    void readValue(ParamStepped& param);
};

// Applies a page edit (a merge map of the page view) and records what
// changed in a ChangeFilter. A range parameter takes "value", "gesture" and
// "rangeUnit", a stepped one "value"; each change fires the owner's host hook
// and queues the parameter's page message. A NaN is never stored.
class UiMessageReader : public StateReader {
public:
    UiMessageReader(ChangeFilter& changeFilter, const CborItem& message)
        : StateReader(&changeFilter, true, message) {}

    // Applies the map at `item` to `effect`; `top` (the web-UI layer) enters
    // `partial` when anything changed.
    template <class Effect>
    void readMessage(ChangeFilter::ObjectId top, Effect& effect) {
        readTopLevel(top, [&] { effect.state(*this); });
    }

    void nameDesc(const char*, const char*) {}
    void version(std::int32_t) {}
    template <class Block>
    void block(const char* key, Block& inner) {
        descendInto(key, inner, *this);
    }
    IgnoredRangeDescription field(const char* key, ParamRange& param) {
        readObject(key, param, [&] { readPageEntry(param); });
        return {};
    }
    IgnoredSteppedDescription field(const char* key, ParamStepped& param) {
        readObject(key, param, [&] { readPageEntry(param); });
        return {};
    }

private:
    void readPageEntry(ParamRange& param);
    void readPageEntry(ParamStepped& param);
};

// ---------------------------------------------------------------------------

void StateReader::readTopLevel(ChangeFilter::ObjectId top, auto&& entryBody) {
    if (item.kind != CborKind::map && item.kind != CborKind::indefiniteMap) return;
    currentObject = top;
    bool topChanged = false;
    const CborCursor after = readMap(item, entryBody, topChanged);
    item = CborItem::fromCursor(after);
    currentObject = {};
    changed = topChanged;
    if (topChanged && changes) changes->insertPartial(top);
}

template <class EntryBody>
CborCursor StateReader::readMap(CborCursor map, EntryBody&& entryBody, bool& mapChanged) {
    return walkMap(map,
                   [&](const CborCursor& key, const CborCursor&) { applyEntry(key, entryBody, mapChanged); });
}

template <class PairBody>
CborCursor StateReader::walkMap(CborCursor map, PairBody&& pairBody) {
    if (map.kind == CborKind::map) {
        CborCursor cursor = CborCursor::enter(map);
        // A count larger than the data ends at the end-of-data error: every
        // pair takes at least one byte.
        for (std::uint64_t pair = 0; pair < map.arg; ++pair) {
            const CborCursor key = cursor;
            if (key.isError()) return key;
            const CborCursor value = CborCursor::next(key);
            if (value.isError()) return value;
            cursor = CborCursor::next(value);
            pairBody(key, value);
        }
        return cursor;
    }
    if (map.kind == CborKind::indefiniteMap) {
        CborCursor cursor = CborCursor::enter(map);
        for (;;) {
            if (cursor.isBreak()) return CborCursor::next(cursor);
            if (cursor.isError()) return cursor;
            const CborCursor key = cursor;
            const CborCursor value = CborCursor::next(key);
            if (value.isError()) return value;
            if (value.isBreak())
                return CborCursor::errorAt(value.pos, value.end, CborError::breakWhereValueDue);
            cursor = CborCursor::next(value);
            pairBody(key, value);
        }
    }
    return CborCursor::errorAt(map.pos, map.end, CborError::notAContainer);
}

template <class EntryBody>
void StateReader::applyEntry(const CborCursor& key, EntryBody& entryBody, bool& mapChanged) {
    const CborItem keyItem = CborItem::fromCursor(key);
    if (keyItem.kind != CborKind::textString && keyItem.kind != CborKind::indefiniteTextString) return;
    const KeyFilter outerFilter = keyFilter;
    keyFilter = {keyItem.content, CborCursor::asUint(keyItem)};
    item = keyItem;
    changed = false;
    entryBody();
    if (changed) mapChanged = true;
    keyFilter = outerFilter;
}

template <class Object, class EntryBody>
void StateReader::readObject(const char* name, Object& object, EntryBody&& entryBody) {
    if (!matchesKey(name)) return;
    stepItem();
    if (item.kind != CborKind::map && item.kind != CborKind::indefiniteMap) {
        stepItem();
        return;
    }
    const ChangeFilter::ObjectId outerObject = currentObject;
    currentObject = ChangeFilter::idOf(object);
    bool objectChanged = false;
    const CborCursor after = readMap(item, entryBody, objectChanged);
    item = CborItem::fromCursor(after);
    currentObject = outerObject;
    changed = objectChanged;
    if (objectChanged && changes) changes->insertPartial(ChangeFilter::idOf(object));
}

template <class Record>
void StateReader::readAnalysisSpectrum(const char* name, Record& record) {
    readObject(name, record, [&] {
        // The band frequencies are offered first while they are news, so
        // that any entry clears the news; they are read once either way.
        const bool hzFirst = record.hzChanged;
        if (hzFirst) readSpectrumHz(record);
        readFloatRows("energy", record.energy);
        if (!hzFirst && includeAnalysis) readSpectrumHz(record);
    });
}

template <class Record>
void StateReader::readSpectrumHz(Record& record) {
    if (matchesKey("hz")) {
        stepItem();
        item = CborItem::fromCursor(item);
        readFloatArray(record.hz);
    }
    record.hzChanged = false;
}

template <class Rows>
void StateReader::readFloatRows(const char* name, Rows& rows) {
    if (!matchesKey(name)) return;
    stepItem();
    const auto readRow = [&](auto& row) { readFloatArray(row); };
    bool rowsChanged = false;
    if (item.kind == CborKind::map || item.kind == CborKind::indefiniteMap) {
        item = CborItem::fromCursor(readIndexMap(item, rows, readRow, rowsChanged));
        changed = rowsChanged;
        if (rowsChanged && changes) changes->insertPartial(ChangeFilter::idOf(rows));
    } else if (item.kind == CborKind::array || item.kind == CborKind::indefiniteArray) {
        item = CborItem::fromCursor(forEachArrayItem(item, rows, readRow, rowsChanged));
        changed = rowsChanged;
        if (rowsChanged && changes) changes->insertWhole(ChangeFilter::idOf(rows));
    } else {
        stepItem();
    }
}

template <class FloatVector>
void StateReader::readFloatArray(FloatVector& floats) {
    const bool byteString = item.kind == CborKind::byteString || item.kind == CborKind::indefiniteByteString;
    if (byteString && item.typedArrayTag != 0) {
        // Sized from the bytes present, never from the claimed length.
        readTypedArrayInto(item, floats);
        stepItem();
        return;
    }
    readFloatVector(floats);
}

template <class FloatVector>
void StateReader::readFloatVector(FloatVector& floats) {
    const auto readElement = [&](float& element) { readFloat(element); };
    bool vectorChanged = false;
    if (item.kind == CborKind::array || item.kind == CborKind::indefiniteArray) {
        item = CborItem::fromCursor(forEachArrayItem(item, floats, readElement, vectorChanged));
        changed = vectorChanged;
        if (vectorChanged && changes) changes->insertWhole(ChangeFilter::idOf(floats));
    } else if (item.kind == CborKind::map || item.kind == CborKind::indefiniteMap) {
        item = CborItem::fromCursor(readIndexMap(item, floats, readElement, vectorChanged));
        changed = vectorChanged;
        if (vectorChanged && changes) changes->insertPartial(ChangeFilter::idOf(floats));
    } else {
        stepItem();
    }
}

// Afterwards the vector holds one element per item read: a definite array's
// count (capped at what its bytes can hold) sizes it first, an indefinite
// array grows it item by item and cuts it to the items present.
template <class Vector, class ReadElement>
CborCursor StateReader::forEachArrayItem(CborCursor array, Vector& target, ReadElement&& readElement,
                                         bool& anyChanged) {
    const bool definite = array.kind == CborKind::array;
    if (definite) target.resize(static_cast<std::size_t>(CborCursor::boundedCount(array)));
    CborCursor cursor = CborCursor::enter(array);
    std::size_t index = 0;
    for (;; ++index) {
        if (definite && index == target.size()) break;
        if (cursor.isError()) break;
        if (!definite && cursor.isBreak()) {
            cursor = CborCursor::next(cursor);
            break;
        }
        const CborCursor element = cursor;
        cursor = CborCursor::next(element);
        if (index == target.size()) target.resize(index + 1);
        changed = false;
        item = CborItem::fromCursor(element);
        readElement(target[index]);
        if (changed) anyChanged = true;
    }
    if (!definite) target.resize(index);
    return cursor;
}

template <class Vector, class ReadElement>
CborCursor StateReader::readIndexMap(CborCursor map, Vector& target, ReadElement&& readElement,
                                     bool& mapChanged) {
    return walkMap(map, [&](const CborCursor& key, const CborCursor& value) {
        readIndexEntry(key, value, target, readElement, mapChanged);
    });
}

// An index map addresses elements by position: an unsigned integer, or a
// text of decimal digits. A position inside the vector overwrites that
// element; the position just past its end appends one, which counts as a
// change; any other key or position is passed over.
template <class Vector, class ReadElement>
void StateReader::readIndexEntry(const CborCursor& key, const CborCursor& value, Vector& target,
                                 ReadElement& readElement, bool& mapChanged) {
    const CborItem keyItem = CborItem::fromCursor(key);
    std::uint64_t position = 0;
    if (keyItem.kind == CborKind::unsignedInt) {
        position = keyItem.arg;
    } else if (!decimalPosition(keyItem, position)) {
        return;
    }
    changed = false;
    const std::size_t size = target.size();
    if (position < size) {
        item = CborItem::fromCursor(value);
        readElement(target[static_cast<std::size_t>(position)]);
    } else if (position == size) {
        target.resize(size + 1);
        item = CborItem::fromCursor(value);
        readElement(target[size]);
        markChanged();
    }
    if (changed) mapChanged = true;
}

} // namespace zelvane
