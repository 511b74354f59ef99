#include "state/state_writer.h"

#include "state/param_page_form.h"

#include <string>

namespace zelvane {

namespace {

// The head of a map of one pair, which wraps each key of a path message.
constexpr std::uint8_t kSinglePairMap = 0xA1;

template <class Param>
void writePathMessageOf(std::vector<std::uint8_t>& bytes, Param& param) {
    CborWriter out(bytes);
    for (const std::string& key : param.keyPath) {
        out.writeByte(kSinglePairMap);
        out.writeText(key);
    }
    out.beginObject();
    writePageEntries(out, param);
    out.writeBreak();
}

} // namespace

void StateWriter::nameDesc(const char* name, const char* description) {
    if (filter) return;
    out.writeText("name");
    out.writeText(name);
    out.writeText("desc");
    out.writeText(description);
}

void SavedStateWriter::version(std::int32_t version) {
    if (filter) return;
    out.writeText("version");
    out.writeInt(version);
}

IgnoredRangeDescription SavedStateWriter::field(const char* key, ParamRange& param) {
    writeObjectEntry(key, param, [&] {
        if (filter) return;
        const double value = param.value;
        out.writeText("value");
        out.writeDouble(value);
        if (rangeValuesDiffer(param.value, value)) param.queueWebUpdate();
    });
    return {};
}

IgnoredSteppedDescription SavedStateWriter::field(const char* key, ParamStepped& param) {
    writeObjectEntry(key, param, [&] {
        if (filter) return;
        const std::int32_t value = param.value;
        out.writeText("value");
        out.writeInt(value);
        if (param.value != value) param.queueWebUpdate();
    });
    return {};
}

IgnoredRangeDescription UiStateWriter::field(const char* key, ParamRange& param) {
    writeObjectEntry(key, param, [&] {
        if (!filter) writePageEntries(out, param);
    });
    return {};
}

IgnoredSteppedDescription UiStateWriter::field(const char* key, ParamStepped& param) {
    writeObjectEntry(key, param, [&] {
        if (!filter) writePageEntries(out, param);
    });
    return {};
}

void writePathMessage(std::vector<std::uint8_t>& bytes, ParamRange& param) {
    writePathMessageOf(bytes, param);
}

void writePathMessage(std::vector<std::uint8_t>& bytes, ParamStepped& param) {
    writePathMessageOf(bytes, param);
}

} // namespace zelvane
