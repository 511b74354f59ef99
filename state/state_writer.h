#pragma once

// The two writing storages of the `state` members (params/storage.h):
// SavedStateWriter writes the saved-state document, UiStateWriter the page's
// view of the state (the entire state, a page edit's "state" echo, path
// messages and "meters" bodies). Every map they write has indefinite length.

#include "params/cbor_writer.h"
#include "params/param.h"
#include "params/storage.h"
#include "state/change_filter.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zelvane {

// The writer both storages share. `filter` null means everything is written;
// otherwise an object is written in full when the filter holds it whole,
// entered when it holds it only as a container of changes, and left out
// otherwise. Made on the caller's stack for one body; owns nothing; grows the
// byte vector it appends to and allocates nothing else.
class StateWriter {
public:
    ChangeFilter* filter;
    CborWriter out;
    bool includeAnalysis;

    StateWriter(ChangeFilter* changeFilter, std::vector<std::uint8_t>& bytes, bool writesAnalysis)
        : filter(changeFilter), out(bytes), includeAnalysis(writesAnalysis) {}

    // "name" and "desc" of the map being written, only while no filter is in force.
    void nameDesc(const char* name, const char* description);

    // The analysis record as the last top-level entry, while `includeAnalysis`
    // is set: "$type" and "hz" (once, first while the band frequencies are
    // news, else last) and the "energy" rows.
    template <class Record>
    void analysisSpectrum(const char* key, Record& record) {
        if (!includeAnalysis || (filter && !filter->includes(record))) return;
        out.writeText(key);
        writeAnalysisSpectrumMap(record);
    }
    template <class Record>
    void writeAnalysisSpectrumMap(Record& record);

protected:
    // Sets the filter aside for a subtree that is written in full.
    class FilterSetAside {
    public:
        FilterSetAside(StateWriter& writer, bool whole) : writer_(writer), saved_(writer.filter) {
            if (whole) writer.filter = nullptr;
        }
        ~FilterSetAside() { writer_.filter = saved_; }
        FilterSetAside(const FilterSetAside&) = delete;
        FilterSetAside& operator=(const FilterSetAside&) = delete;

    private:
        StateWriter& writer_;
        ChangeFilter* saved_;
    };

    template <class Object>
    bool writesWhole(const Object& object) const {
        return filter && filter->isWhole(object);
    }

    // An entry whose value is an object: left out when a filter in force
    // does not include it; otherwise its key, then its map with `body()`
    // writing the entries, the filter set aside when the object is whole.
    template <class Object, class Body>
    void writeObjectEntry(const char* key, const Object& object, Body&& body) {
        if (filter && !filter->includes(object)) return;
        out.writeText(key);
        const FilterSetAside setAside(*this, writesWhole(object));
        out.beginObject();
        body();
        out.writeBreak();
    }

private:
    template <class Record>
    void writeSpectrumHz(Record& record);
    template <class Rows>
    void writeEnergy(const Rows& rows);
    template <class FloatVector>
    void writeFloats(const FloatVector& floats) {
        out.writeFloat32Array(std::span<const float>(floats.data(), floats.size()));
    }
};

// Writes the saved state: "name", "desc", "version" 0, then every block and
// top-level parameter with its value, never the analysis record. Main thread.
class SavedStateWriter : public StateWriter {
public:
    explicit SavedStateWriter(std::vector<std::uint8_t>& bytes) : StateWriter(nullptr, bytes, false) {}

    // Empties `bytes` (keeping their capacity) and writes one document. A
    // parameter that another thread changes while its entry is written is
    // saved with the value its entry began with and queues its page message.
    template <class Effect>
    static void writeState(Effect& effect, std::vector<std::uint8_t>& bytes) {
        bytes.clear();
        SavedStateWriter writer(bytes);
        writer.out.beginObject();
        effect.state(writer);
        writer.out.writeBreak();
    }

    void version(std::int32_t version);
    template <class Block>
    void block(const char* key, Block& inner) {
        writeObjectEntry(key, inner, [&] { inner.state(*this); });
    }
    IgnoredRangeDescription field(const char* key, ParamRange& param);
    IgnoredSteppedDescription field(const char* key, ParamStepped& param);
};

// Writes the page's view of the state: every parameter as its complete page
// object, no "version". Runs on the main thread (entire state, echo) and on
// the thread that changed a parameter (path messages, "meters").
class UiStateWriter : public StateWriter {
public:
    UiStateWriter(ChangeFilter* changeFilter, std::vector<std::uint8_t>& bytes, bool writesAnalysis)
        : StateWriter(changeFilter, bytes, writesAnalysis) {}

    // The top-level map of `effect`; `top` stands for it in the filter.
    template <class Effect>
    void writeState(ChangeFilter::ObjectId top, Effect& effect) {
        const FilterSetAside setAside(*this, filter && filter->isWhole(top));
        out.beginObject();
        effect.state(*this);
        out.writeBreak();
    }

    void version(std::int32_t) {}
    template <class Block>
    void block(const char* key, Block& inner) {
        writeObjectEntry(key, inner, [&] { inner.state(*this); });
    }
    IgnoredRangeDescription field(const char* key, ParamRange& param);
    IgnoredSteppedDescription field(const char* key, ParamStepped& param);
};

// A path message: one single-pair map per key of the parameter's key path
// around its complete page object. Appends to `bytes`.
void writePathMessage(std::vector<std::uint8_t>& bytes, ParamRange& param);
void writePathMessage(std::vector<std::uint8_t>& bytes, ParamStepped& param);

// The body of a "meters" message, {"analysisSpectrum": record}: the energy
// rows, with "$type" and "hz" only while the band frequencies are news.
// Appends to `bytes`.
template <class Record>
void writeMetersBody(std::vector<std::uint8_t>& bytes, Record& record) {
    UiStateWriter writer(nullptr, bytes, false);
    writer.out.beginObject();
    writer.out.writeText("analysisSpectrum");
    writer.writeAnalysisSpectrumMap(record);
    writer.out.writeBreak();
}

// ---------------------------------------------------------------------------

template <class Record>
void StateWriter::writeAnalysisSpectrumMap(Record& record) {
    const FilterSetAside setAside(*this, writesWhole(record));
    out.beginObject();
    const bool hzFirst = record.hzChanged;
    if (hzFirst) writeSpectrumHz(record);
    if (!filter || filter->includes(record.energy)) {
        out.writeText("energy");
        writeEnergy(record.energy);
    }
    if (includeAnalysis && !hzFirst) writeSpectrumHz(record);
    out.writeBreak();
}

template <class Record>
void StateWriter::writeSpectrumHz(Record& record) {
    if (!filter) {
        out.writeText("$type");
        out.writeText("Spectrum");
    }
    if (!filter || filter->includes(record.hz)) {
        out.writeText("hz");
        writeFloats(record.hz);
    }
    record.hzChanged = false;
}

template <class Rows>
void StateWriter::writeEnergy(const Rows& rows) {
    if (!filter || filter->isWhole(rows)) {
        const FilterSetAside setAside(*this, true);
        constexpr int kMajorTypeArray = 4;
        out.writeHead(kMajorTypeArray, rows.size());
        for (const auto& row : rows) writeFloats(row);
        return;
    }
    out.beginObject();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!filter->includes(rows[i])) continue;
        out.writeHead(0, i);
        writeFloats(rows[i]);
    }
    out.writeBreak();
}

} // namespace zelvane
