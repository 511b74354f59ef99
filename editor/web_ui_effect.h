#pragma once

#include "editor/web_message_queue.h"
#include "effects/analysis_request.h"
#include "effects/audio_effect.h"
#include "params/cbor_reader.h"
#include "params/cbor_writer.h"
#include "params/param_owner.h"
#include "params/registries.h"
#include "state/change_filter.h"
#include "state/state_reader.h"
#include "state/state_writer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

namespace zelvane {

struct DecayScaleEffect;

// The main thread's copy of an effect's analysis record: what the page's
// view shows and what page edits change. Refilled from the record the audio
// thread fills (AnalysisHandOff), never shared with it.
struct PageSpectrum {
    std::vector<std::vector<float>> energy;
    bool hzChanged = true;
    std::vector<float> hz;
};

// A storage that passes every field to `storage` but shows it the page's copy
// of the analysis record in place of the effect's own.
template <class Storage>
struct PageSpectrumStorage {
    Storage& storage;
    PageSpectrum& spectrum;

    void nameDesc(const char* name, const char* description) { storage.nameDesc(name, description); }
    void version(std::int32_t version) { storage.version(version); }
    template <class Block>
    void block(const char* key, Block& inner) {
        storage.block(key, inner);
    }
    template <class Param>
    decltype(auto) field(const char* key, Param& param) {
        return storage.field(key, param);
    }
    template <class Record>
    void analysisSpectrum(const char* key, Record&) {
        storage.analysisSpectrum(key, spectrum);
    }
};

// An effect's state as the page sees it.
template <class Effect>
struct PageView {
    Effect& effect;
    PageSpectrum& spectrum;

    template <class Storage>
    void state(Storage& storage) {
        PageSpectrumStorage<Storage> pageStorage{storage, spectrum};
        effect.state(pageStorage);
    }
};

// The web-UI layer of one effect instance: its AudioEffect, the preferred
// editor size, the three host hooks (ParamOwner), the meter counters, the
// page's copy of the analysis record and the queue of page messages. Built
// and destroyed on the main thread. Saved state, page edits and the drain run
// on the main thread; path messages and "meters" may also come from the audio
// thread. Allocates when built, for page edits and for messages that outgrow
// their slot.
template <class Effect>
class WebUiEffect final : public ParamOwner {
public:
    using Bytes = std::vector<std::uint8_t>;

    AudioEffect<Effect> audioEffect;
    std::uint32_t editorWidth = 0;
    std::uint32_t editorHeight = 0;
    // Set by the page's "meters" message, counted down by the audio callback.
    std::atomic<std::int32_t> meterIntervalSamples{0};
    std::atomic<std::int32_t> meterHoldSamples{0};
    std::int32_t meterElapsedSamples = 0;
    WebMessageQueue webQueue;
    PageSpectrum pageSpectrum;

    WebUiEffect() {
        // Room for the groups of the most crowded effects in two rows and a
        // spectrum below them tall enough to read; Decay Scale draws its
        // decay curves wider and taller.
        constexpr bool wide = std::is_same_v<Effect, DecayScaleEffect>;
        editorWidth = wide ? 1000 : 700;
        editorHeight = wide ? 480 : 420;
        KeyPathRegistry keyPaths(this);
        audioEffect.effect.state(keyPaths);
        requestEntireState();
    }

    WebUiEffect(const WebUiEffect&) = delete;
    WebUiEffect& operator=(const WebUiEffect&) = delete;

    // The page receives the whole view at the next drain.
    void requestEntireState() noexcept { webQueue.requestEntireState(); }

    void queuePathMessage(ParamRange& param) override {
        webQueue.produce([&](Bytes& bytes) { writePathMessage(bytes, param); });
    }
    void queuePathMessage(ParamStepped& param) override {
        webQueue.produce([&](Bytes& bytes) { writePathMessage(bytes, param); });
    }

    // Main thread. Writes the saved state into `bytes` (emptied first, its
    // capacity kept); false when memory ran out.
    bool saveState(Bytes& bytes) noexcept {
        try {
            SavedStateWriter::writeState(audioEffect.effect, bytes);
            return true;
        } catch (...) {
            bytes.clear();
            return false;
        }
    }

    // Main thread. Applies the saved state in `bytes` (its first item), each
    // changed value queuing its path message, then asks for the entire state.
    // Never fails: whatever cannot be read is passed over.
    void loadState(const Bytes& bytes) noexcept {
        const CborItem document =
            CborItem::fromCursor(CborCursor::decodeHead(bytes.data(), bytes.data() + bytes.size()));
        StateLoadReader reader(document);
        reader.readDocument(ChangeFilter::idOf(*this), audioEffect.effect);
        requestEntireState();
    }

    // Main thread. Applies a page edit (a merge map; any other item reads
    // nothing): changed parameters fire their host hooks and queue their path
    // messages, then the changed part is queued as a "state" echo.
    void applyStateMessage(const CborItem& message) noexcept {
        ChangeFilter changes;
        PageView<Effect> view{audioEffect.effect, pageSpectrum};
        try {
            collectAnalysis();
            UiMessageReader reader(changes, message);
            reader.readMessage(ChangeFilter::idOf(*this), view);
        } catch (...) {
            // Out of memory part-way: what was applied stays and is echoed.
        }
        if (changes.empty()) return;
        webQueue.produce([&](Bytes& bytes) {
            bytes.push_back(kArrayOfTwo);
            CborWriter(bytes).writeText("state");
            UiStateWriter(&changes, bytes, true).writeState(ChangeFilter::idOf(*this), view);
        });
    }

    // Main thread. Sends the pending messages with `deliver(bytes)`, which
    // answers whether the page got it, the entire state in place of all of
    // them when it is due. A "meters" message that repeats the last one the
    // page got is left out: a silent input's spectrum stays the same block
    // after block, and the page would only draw the same picture again, as
    // often as the host lets the analyses through.
    template <class Deliver>
    void flushWebQueue(Deliver&& deliver) noexcept {
        webQueue.drain(
            [&](Bytes& bytes) {
                collectAnalysis();
                PageView<Effect> view{audioEffect.effect, pageSpectrum};
                UiStateWriter(nullptr, bytes, true).writeState(ChangeFilter::idOf(*this), view);
                // The page is to show the spectrum the entire state carries.
                lastSentMeters.clear();
            },
            [&](const Bytes& bytes) {
                const bool meters = isMetersMessage(bytes);
                if (meters && bytes == lastSentMeters) return;
                if (deliver(bytes) && meters) rememberSentMeters(bytes);
            });
    }

    // Audio thread, after each block: a finished analysis goes to the page as
    // a "meters" message, then, while the page's hold lasts, one analysis per
    // interval is asked for. The elapsed count saturates, so a huge interval
    // never overflows it. A negative interval (also what a time that was no
    // number or did not fit becomes) asks for none: taken as it stands it
    // would ask for an analysis and a message in every block.
    void metersAfterBlock(std::uint32_t length) noexcept {
        AnalysisRequest& analysis = audioEffect.effect.analysis;
        if (analysis.ready.load()) {
            queueMetersMessage();
            analysis.taken();
        }
        if (meterHoldSamples.load() <= 0) return;
        constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
        const std::int64_t samples = std::min<std::int64_t>(length, kLargest);
        meterHoldSamples.fetch_sub(static_cast<std::int32_t>(samples));
        meterElapsedSamples = static_cast<std::int32_t>(std::min(meterElapsedSamples + samples, kLargest));
        const std::int32_t interval = meterIntervalSamples.load();
        if (interval >= 0 && meterElapsedSamples > interval) {
            analysis.ask();
            meterElapsedSamples = 0;
        }
    }

    // Audio thread, after a block that filled the analysis rows: queues
    // ["meters", {"analysisSpectrum": ...}] from the record the block filled.
    void queueMetersMessage() noexcept {
        webQueue.produce([&](Bytes& bytes) {
            bytes.push_back(kArrayOfTwo);
            CborWriter(bytes).writeText("meters");
            writeMetersBody(bytes, audioEffect.effect.analysisSpectrum);
        });
    }

private:
    static constexpr std::uint8_t kArrayOfTwo = 0x82;

    // The last "meters" message the page got; empty when the page may show
    // something else. Main thread.
    Bytes lastSentMeters;

    static bool isMetersMessage(const Bytes& bytes) noexcept {
        // An array of two, then the text of six bytes "meters".
        static constexpr std::uint8_t kMetersHead[] = {kArrayOfTwo, 0x66, 'm', 'e', 't', 'e', 'r', 's'};
        return bytes.size() >= std::size(kMetersHead) &&
               std::equal(std::begin(kMetersHead), std::end(kMetersHead), bytes.begin());
    }

    // Only a message the page got counts: one the host refused, or that had
    // no way to a page, must not keep the next one like it off the page.
    void rememberSentMeters(const Bytes& bytes) noexcept {
        try {
            lastSentMeters = bytes;
        } catch (...) {
            // Out of memory: the next one is sent whatever it says.
            lastSentMeters.clear();
        }
    }

    // Brings the page's copy up to the audio thread's last published analysis.
    void collectAnalysis() { audioEffect.effect.analysisSpectrum.handOff.collect(pageSpectrum); }
};

} // namespace zelvane
