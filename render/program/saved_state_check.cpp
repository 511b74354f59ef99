#include "render/program/saved_state_check.h"

#include "params/cbor_reader.h"
#include "render/printable_text.h"
#include "render/program/whole_file.h"
#include "render/render_error.h"

#include <string_view>
#include <sys/stat.h>

namespace zelvane {

namespace {

// A byte after the document that any item cut short would take as its own:
// the document is whole exactly when the item after it starts there.
constexpr std::uint8_t kAfterEnd = 0x00;

bool isMapKind(CborKind kind) { return kind == CborKind::map || kind == CborKind::indefiniteMap; }

std::string_view textOf(CborCursor cursor) {
    if (cursor.kind != CborKind::textString) return {};
    return {reinterpret_cast<const char*>(cursor.content), CborCursor::boundedCount(cursor)};
}

// Keys that every map of a saved state holds beside its settings.
bool isSettingKey(std::string_view key) { return key != "name" && key != "desc" && key != "version"; }

// The top level of a document, read in place: whether it is one whole map,
// its "name" and its keys. The map's entries are walked as far as its bytes
// go, so a map cut short still tells its name.
class TopLevel {
public:
    explicit TopLevel(const std::vector<std::uint8_t>& bytes) : padded_(bytes) {
        padded_.push_back(kAfterEnd);
        end_ = padded_.data() + bytes.size();
        document_ = CborCursor::decodeHead(padded_.data(), end_ + 1);
    }
    TopLevel(const TopLevel&) = delete;
    TopLevel& operator=(const TopLevel&) = delete;

    bool isMap() const { return isMapKind(document_.kind); }

    bool isWhole() const {
        const CborCursor after = CborCursor::next(document_);
        return isMap() && !after.isError() && after.pos == end_;
    }

    bool isEmpty() const {
        bool empty = true;
        forEachEntry([&empty](CborCursor, CborCursor) { empty = false; });
        return empty;
    }

    // The "name" text, empty when there is none.
    std::string name() const {
        std::string_view found;
        forEachEntry([&found](CborCursor key, CborCursor value) {
            if (found.empty() && textOf(key) == "name") found = textOf(value);
        });
        return std::string(found);
    }

    // Whether this map holds a setting under a key that `other` holds too.
    bool holdsASettingOf(const TopLevel& other) const {
        bool holds = false;
        forEachEntry([&](CborCursor key, CborCursor) {
            const std::string_view text = textOf(key);
            if (holds || text.empty() || !isSettingKey(text)) return;
            other.forEachEntry(
                [&](CborCursor otherKey, CborCursor) { holds = holds || textOf(otherKey) == text; });
        });
        return holds;
    }

private:
    template <typename Visit>
    void forEachEntry(Visit visit) const {
        if (!isMap()) return;
        const std::uint64_t pairs = document_.kind == CborKind::map ? document_.arg : UINT64_MAX;
        CborCursor key = CborCursor::enter(document_);
        for (std::uint64_t pair = 0; pair < pairs && !key.isBreak() && !key.isError() && key.pos < end_;
             ++pair) {
            const CborCursor value = CborCursor::next(key);
            visit(key, value);
            key = CborCursor::next(value);
        }
    }

    std::vector<std::uint8_t> padded_;
    const std::uint8_t* end_ = nullptr;
    CborCursor document_;
};

} // namespace

void checkSavedState(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& ownState,
                     const std::string& effectName, const std::string& path,
                     const std::function<std::string(const std::string&)>& effectSaving) {
    const TopLevel state(bytes);
    if (!state.isMap()) throw RenderError(RenderFailure::Input, path + " is not a saved state");
    const std::string name = state.name();
    // The effect as the command line knows it; a name no effect writes is
    // the file's own text, shown cut.
    auto effectOfState = [&] {
        const std::string effect = effectSaving(name);
        return effect.empty() ? "\"" + cutName(name) + "\" (no effect of this plug-in)" : effect;
    };
    if (!state.isWhole()) {
        throw RenderError(RenderFailure::Input, path + " is an incomplete saved state" +
                                                    (name.empty() ? "" : " of " + effectOfState()));
    }
    if (state.isEmpty())
        throw RenderError(RenderFailure::Input, path + " is an empty CBOR map, not a saved state");
    if (name.empty()) {
        throw RenderError(RenderFailure::Input,
                          path + " is a CBOR map without a \"name\", not a saved state");
    }
    const TopLevel own(ownState);
    if (name != own.name()) {
        throw RenderError(RenderFailure::Input,
                          path + " is a saved state of " + effectOfState() + ", not of " + effectName);
    }
    if (!state.holdsASettingOf(own)) {
        throw RenderError(RenderFailure::Input, path + " is a CBOR map with the name of " + effectName +
                                                    " but none of its settings, not a saved state");
    }
}

std::string savedStateName(const std::vector<std::uint8_t>& state) { return TopLevel(state).name(); }

void checkReplaceableByState(const std::string& path) {
    struct stat status {};
    bool state =
        stat(path.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) <= kLargestSavedState;
    if (state && status.st_size > 0) {
        const TopLevel document(readWholeFile(path, kLargestSavedState));
        state = document.isWhole() && !document.name().empty();
    }
    if (!state) {
        throw RenderError(RenderFailure::Output, "--save-state would replace " + path +
                                                     ", which is not a saved state: name a new file or an "
                                                     "earlier preset");
    }
}

} // namespace zelvane
