#include "tests/support/stft_fft_sizes.h"

#include <set>

namespace zelvane::test {

namespace {

std::size_t plannedSize(std::size_t window) {
    const std::size_t quarter = ((window + 1) / 2 + 1) / 2;
    std::size_t granule = 1;
    while (granule < quarter) {
        granule *= 2;
        if (granule >= 16) break;
    }
    while (8 * granule < quarter) granule *= 2;
    const std::size_t rounded = quarter + granule - 1;
    if (rounded / granule == 7) return 4 * 8 * granule;
    return 4 * (rounded - rounded % granule);
}

} // namespace

std::vector<std::size_t> plannedRealFftSizes(std::size_t maxWindow) {
    std::set<std::size_t> sizes;
    for (std::size_t window = 1; window <= maxWindow; ++window) sizes.insert(plannedSize(window));
    return {sizes.begin(), sizes.end()};
}

} // namespace zelvane::test
