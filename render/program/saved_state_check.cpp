#include "render/program/saved_state_check.h"

#include "params/cbor_reader.h"
#include "render/program/whole_file.h"
#include "render/render_error.h"

#include <string_view>
#include <sys/stat.h>

namespace zelvane {

namespace {

// A byte after the document that any item cut short would take as its own:
// the document is whole exactly when the item after it starts there.
constexpr std::uint8_t kAfterEnd = 0x00;

bool isMap(CborKind kind) { return kind == CborKind::map || kind == CborKind::indefiniteMap; }

std::string_view textOf(CborCursor cursor) {
    if (cursor.kind != CborKind::textString) return {};
    return {reinterpret_cast<const char*>(cursor.content), CborCursor::boundedCount(cursor)};
}

// The top level's "name", empty when it has none.
std::string_view nameIn(CborCursor map) {
    const std::uint64_t pairs = map.kind == CborKind::map ? map.arg : UINT64_MAX;
    CborCursor key = CborCursor::enter(map);
    for (std::uint64_t pair = 0; pair < pairs && !key.isBreak() && !key.isError(); ++pair) {
        const CborCursor value = CborCursor::next(key);
        if (textOf(key) == "name") return textOf(value);
        key = CborCursor::next(value);
    }
    return {};
}

// One whole CBOR map, as every saved state is.
bool isWholeMap(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> padded = bytes;
    padded.push_back(kAfterEnd);
    const std::uint8_t* end = padded.data() + bytes.size();
    const CborCursor document = CborCursor::decodeHead(padded.data(), end + 1);
    if (!isMap(document.kind)) return false;
    const CborCursor after = CborCursor::next(document);
    return !after.isError() && after.pos == end;
}

} // namespace

void checkSavedState(const std::vector<std::uint8_t>& bytes, const std::string& effectName,
                     const std::string& path) {
    std::vector<std::uint8_t> padded = bytes;
    padded.push_back(kAfterEnd);
    const std::uint8_t* end = padded.data() + bytes.size();
    const CborCursor document = CborCursor::decodeHead(padded.data(), end + 1);
    if (!isMap(document.kind)) throw RenderError(RenderFailure::Input, path + " is not a saved state");
    const std::string name(nameIn(document));
    const std::string holder = name.empty() ? "" : " of " + name;
    const CborCursor after = CborCursor::next(document);
    if (after.isError() || after.pos != end) {
        throw RenderError(RenderFailure::Input, path + " is an incomplete saved state" + holder);
    }
    if (!name.empty() && name != effectName) {
        throw RenderError(RenderFailure::Input,
                          path + " is a saved state of " + name + ", not of " + effectName);
    }
}

void checkReplaceableByState(const std::string& path) {
    struct stat status {};
    bool state =
        stat(path.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) <= kLargestSavedState;
    if (state && status.st_size > 0) {
        state = isWholeMap(readWholeFile(path, kLargestSavedState));
    }
    if (!state) {
        throw RenderError(RenderFailure::Output, "--save-state would replace " + path +
                                                     ", which is not a saved state: name a new file or an "
                                                     "earlier preset");
    }
}

} // namespace zelvane
