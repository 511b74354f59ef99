// libFuzzer target for the state readers: arbitrary bytes are loaded into
// every effect's web-UI layer as saved state and applied to it as a page
// edit, then the saved state, the echo and the entire state are written from
// what was read. Out-of-bounds access and undefined behaviour are the
// sanitizers' to find; the checks below catch a NaN stored in a parameter, a
// vector grown beyond what the message could fill, and a saved state that
// does not survive its own reload.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editor/web_ui_effect.h"
#include "effects/chorus_detune.h"
#include "effects/chorus_spectral.h"
#include "effects/cleanup.h"
#include "effects/decay_scale.h"
#include "effects/frequency_snap.h"
#include "effects/octaver.h"
#include "effects/pitch_shifter.h"
#include "effects/shepard_drop.h"
#include "effects/swell.h"
#include "effects/transients.h"

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

void require(bool condition) {
    if (!condition) std::abort();
}

template <class Effect>
void drain(WebUiEffect<Effect>& webUi) {
    webUi.flushWebQueue([](const Bytes&) { return true; });
}

template <class Effect>
void requireNoNaN(const WebUiEffect<Effect>& webUi) {
    for (const ParamRange* param : webUi.audioEffect.rangeParams) require(!std::isnan(param->value));
}

template <class Effect>
Bytes saved(WebUiEffect<Effect>& webUi) {
    Bytes bytes;
    require(webUi.saveState(bytes));
    return bytes;
}

template <class Effect>
void fuzzEffect(const Bytes& input) {
    WebUiEffect<Effect> loaded;
    drain(loaded); // so that changed values queue their path messages
    loaded.loadState(input);
    requireNoNaN(loaded);
    drain(loaded);
    const Bytes document = saved(loaded);
    WebUiEffect<Effect> reloaded;
    reloaded.loadState(document);
    require(saved(reloaded) == document);

    WebUiEffect<Effect> edited;
    drain(edited);
    const PageSpectrum initial{{{1.0f, 2.0f}, {3.0f, 4.0f}}, true, {100.0f, 200.0f}};
    edited.pageSpectrum = initial;
    edited.applyStateMessage(
        CborItem::fromCursor(CborCursor::decodeHead(input.data(), input.data() + input.size())));
    requireNoNaN(edited);
    const PageSpectrum& spectrum = edited.pageSpectrum;
    require(spectrum.hz.size() <= initial.hz.size() + input.size());
    require(spectrum.energy.size() <= initial.energy.size() + input.size());
    for (const std::vector<float>& row : spectrum.energy) require(row.size() <= 2 + input.size());
    drain(edited);
    edited.requestEntireState();
    drain(edited);
}

} // namespace
} // namespace zelvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvane;
    // A heap buffer of exactly the input, as the plug-in's state buffer is.
    const std::vector<std::uint8_t> input(data, data + size);
    // One effect per input, chosen by the input's length, keeps the runs fast;
    // every effect sees every kind of document over a run.
    switch (size % 10) {
    case 0:
        fuzzEffect<PitchShifterEffect>(input);
        break;
    case 1:
        fuzzEffect<OctaverEffect>(input);
        break;
    case 2:
        fuzzEffect<CleanupEffect>(input);
        break;
    case 3:
        fuzzEffect<ChorusSpectralEffect>(input);
        break;
    case 4:
        fuzzEffect<ChorusDetuneEffect>(input);
        break;
    case 5:
        fuzzEffect<TransientsEffect>(input);
        break;
    case 6:
        fuzzEffect<SwellEffect>(input);
        break;
    case 7:
        fuzzEffect<DecayScaleEffect>(input);
        break;
    case 8:
        fuzzEffect<FrequencySnapEffect>(input);
        break;
    default:
        fuzzEffect<ShepardDropEffect>(input);
        break;
    }
    return 0;
}
