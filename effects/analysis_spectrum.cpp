#include "effects/analysis_spectrum.h"

#include "effects/spectral_processor.h"

#include <algorithm>

namespace zelvane {

void AnalysisSpectrum::setBandHz(const SpectralProcessor& processor) {
    energy.clear();
    hz.resize(processor.bands);
    for (std::size_t band = 0; band < processor.bands; ++band) {
        hz[band] = brindlecove_zelvane_engine_float_nominalHz(processor.engine, band);
    }
    hzChanged = true;
    unpublished_ = true;
    bandNews_ = true;
    grew_ = true;
}

void AnalysisSpectrum::fillRow(std::size_t r, const float* values, std::size_t count) {
    std::vector<float>& row = energyRow(r);
    std::copy_n(values, std::min(row.size(), count), row.begin());
}

} // namespace zelvane
