// libFuzzer target for the state readers: arbitrary bytes are applied to the
// parameters of every effect as a saved-state document and as a page edit,
// then the page view, the echo and the saved state are written from what was
// read. Out-of-bounds access and undefined behaviour are the sanitizers' to
// find; the checks below catch a NaN stored in a parameter and a saved state
// that does not survive its own reload.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editor/web_message_queue.h"
#include "params/effect_params.h"
#include "params/param_owner.h"
#include "params/registries.h"
#include "state/state_reader.h"
#include "state/state_writer.h"

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

void require(bool condition) {
    if (!condition) std::abort();
}

struct Spectrum {
    std::vector<std::vector<float>> energy{{1.0f, 2.0f}, {3.0f, 4.0f}};
    bool hzChanged = true;
    std::vector<float> hz{100.0f, 200.0f};
};

template <class Params>
struct WithSpectrum : Params {
    Spectrum analysisSpectrum;

    template <class Storage>
    void state(Storage& s) {
        Params::state(s);
        s.analysisSpectrum("analysisSpectrum", analysisSpectrum);
    }
};

// Parameters bound to an owner whose page messages go through a real queue,
// drained at once so that the queue never overflows.
template <class Params>
struct Instance : ParamOwner {
    WithSpectrum<Params> effect;
    WebMessageQueue queue;

    Instance() {
        KeyPathRegistry keyPaths(this);
        effect.state(keyPaths);
        onRangeValueChange = [](std::size_t, double value) { require(!std::isnan(value)); };
    }

    void queuePathMessage(ParamRange& param) override { send([&](Bytes& b) { writePathMessage(b, param); }); }
    void queuePathMessage(ParamStepped& param) override { send([&](Bytes& b) { writePathMessage(b, param); }); }

    template <class Write>
    void send(Write&& write) {
        queue.produce(write);
        queue.drain(
            [&](Bytes& bytes) {
                UiStateWriter(nullptr, bytes, true).writeState(ChangeFilter::idOf(*this), effect);
            },
            [](const Bytes&) {});
    }

    Bytes saved() {
        Bytes bytes;
        SavedStateWriter::writeState(effect, bytes);
        return bytes;
    }

    void requireNoNaN() {
        std::vector<ParamRange*> ranges;
        std::vector<ParamStepped*> stepped;
        ParamCollector collector(ranges, stepped);
        effect.state(collector);
        for (const ParamRange* range : ranges) require(!std::isnan(range->value));
    }
};

CborItem documentAt(const std::uint8_t* data, std::size_t size) {
    return CborItem::fromCursor(CborCursor::decodeHead(data, data + size));
}

template <class Params>
void fuzzEffect(const std::uint8_t* data, std::size_t size) {
    Instance<Params> loaded;
    StateLoadReader loader(documentAt(data, size));
    loader.readDocument(ChangeFilter::idOf(loaded), loaded.effect);
    loaded.requireNoNaN();
    const Bytes saved = loaded.saved();
    Instance<Params> reloaded;
    StateLoadReader reloader(documentAt(saved.data(), saved.size()));
    reloader.readDocument(ChangeFilter::idOf(reloaded), reloaded.effect);
    require(reloaded.saved() == saved);

    Instance<Params> edited;
    ChangeFilter changes;
    UiMessageReader reader(changes, documentAt(data, size));
    reader.readMessage(ChangeFilter::idOf(edited), edited.effect);
    edited.requireNoNaN();
    // No vector outgrows what the message's bytes can fill.
    const Spectrum& spectrum = edited.effect.analysisSpectrum;
    const Spectrum initial;
    require(spectrum.hz.size() <= initial.hz.size() + size);
    require(spectrum.energy.size() <= initial.energy.size() + size);
    for (const std::vector<float>& row : spectrum.energy) require(row.size() <= 2 + size);
    if (!changes.empty()) {
        edited.send([&](Bytes& bytes) {
            UiStateWriter(&changes, bytes, true).writeState(ChangeFilter::idOf(edited), edited.effect);
        });
    }
    edited.queue.requestEntireState();
    edited.send([](Bytes&) {});
}

}  // namespace
}  // namespace zelvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvane;
    // One effect per input, chosen by the input's length, keeps the runs fast;
    // every effect sees every kind of document over a run.
    switch (size % 10) {
        case 0: fuzzEffect<PitchShifterParams>(data, size); break;
        case 1: fuzzEffect<OctaverParams>(data, size); break;
        case 2: fuzzEffect<CleanupParams>(data, size); break;
        case 3: fuzzEffect<ChorusSpectralParams>(data, size); break;
        case 4: fuzzEffect<ChorusDetuneParams>(data, size); break;
        case 5: fuzzEffect<TransientsParams>(data, size); break;
        case 6: fuzzEffect<SwellParams>(data, size); break;
        case 7: fuzzEffect<DecayScaleParams>(data, size); break;
        case 8: fuzzEffect<FrequencySnapParams>(data, size); break;
        default: fuzzEffect<ShepardDropParams>(data, size); break;
    }
    return 0;
}
