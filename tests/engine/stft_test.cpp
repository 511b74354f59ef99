#include "engine/stft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zelvane {
namespace {

TEST(Stft, PlansFftSizeFromWindowLength) {
    struct Case {
        std::size_t window, fftSize;
    };
    for (const Case c : {Case{720, 768}, Case{662, 768}, Case{1440, 1536}, Case{480, 512}, Case{100, 128},
                         Case{1792, 2048}, Case{28, 32}}) {
        EXPECT_EQ(Stft::plannedFftSize(c.window), c.fftSize) << "window " << c.window;
    }
}

TEST(Stft, ConfigureSetsGeometryAndCentredDefaultWindows) {
    Stft stft;
    stft.configure(2, 2, 720, 120);
    EXPECT_EQ(stft.fftSize(), 768u);
    EXPECT_EQ(stft.bins(), 385u);
    EXPECT_EQ(stft.hop(), 120u);
    EXPECT_EQ(stft.analysisWindow(), stft.synthesisWindow());
    // Symmetric about the centre of an even window, so the centre candidate wins.
    EXPECT_EQ(stft.analysisOffset(), 359u);
    EXPECT_EQ(stft.synthesisOffset(), 359u);

    // Power complementary: each phase's squares sum to one.
    for (std::size_t phase = 0; phase < 120; ++phase) {
        double sum = 0.0;
        for (std::size_t i = phase; i < 720; i += 120) sum += std::pow(stft.synthesisWindow()[i], 2.0);
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

TEST(Stft, ResetBuildsSteadyStateWindowSums) {
    Stft stft;
    stft.configure(1, 1, 720, 120);
    EXPECT_EQ(stft.outputPosition(), 120u);
    const auto& sums = stft.windowSums();
    const auto& synthesis = stft.synthesisWindow();
    for (std::size_t t = 0; t < 120; ++t) EXPECT_EQ(sums[t], 1e-30f);
    for (std::size_t t = 120; t < 720; ++t) {
        double expected = 0.0;
        for (std::size_t i = t; i < 720; i += 120) expected += double(synthesis[i]) * double(synthesis[i]);
        EXPECT_NEAR(sums[t], 768.0 * expected, 768.0 * 1e-6) << "slot " << t;
    }
}

// A window that fills the whole transform, so a constant is a pure DC line.
TEST(Stft, AnalysingAConstantWithFlatWindowGivesOnlyDc) {
    Stft stft;
    stft.configure(1, 1, 768, 192);
    ASSERT_EQ(stft.fftSize(), 768u);
    std::fill(stft.analysisWindow().begin(), stft.analysisWindow().end(), 1.0f);
    const std::vector<float> ones(768, 1.0f);
    stft.writeInput(0, 0, ones.size(), ones.data());
    stft.advanceInput(ones.size());
    stft.analyse(0, 0);
    EXPECT_EQ(stft.sinceFrame(), 0u);

    const std::complex<float>* row = stft.spectrum(0);
    EXPECT_NEAR(row[0].real(), 768.0f, 1e-3f);
    EXPECT_EQ(row[0].imag(), 0.0f);
    EXPECT_EQ(row[stft.bins() - 1].imag(), 0.0f);
    for (std::size_t k = 1; k < stft.bins(); ++k) EXPECT_NEAR(std::abs(row[k]), 0.0f, 1e-3f) << "bin " << k;
}

TEST(Stft, SlotsNoFrameReachedReadAsZero) {
    Stft stft;
    stft.configure(1, 1, 720, 120);
    std::vector<float> out(720, 1.0f);
    stft.readOutput(0, 0, out.size(), out.data());
    for (float sample : out) EXPECT_EQ(sample, 0.0f);
}

// Drives the transform as the engine does: write a hop, analyse, resynthesise
// unchanged spectra, read the hop that is complete, move on.
TEST(Stft, UnchangedSpectraResynthesiseTheInputDelayed) {
    for (const std::size_t channels : {1u, 2u}) {
        Stft stft;
        const std::size_t window = 720, hop = 120;
        stft.configure(channels, channels, window, hop);

        const std::size_t length = 40 * hop;
        std::vector<float> input(length);
        for (std::size_t i = 0; i < length; ++i) {
            input[i] = float(std::sin(0.01 * double(i) * double(i) / double(length)) +
                             0.3 * std::cos(0.37 * double(i)));
        }
        std::vector<std::vector<float>> output(channels, std::vector<float>(length));
        for (std::size_t start = 0; start < length; start += hop) {
            for (std::size_t ch = 0; ch < channels; ++ch) stft.writeInput(ch, 0, hop, &input[start]);
            stft.advanceInput(hop);
            for (std::size_t ch = 0; ch < channels; ++ch) {
                stft.analyse(ch, 0);
                stft.synthesise(ch);
                stft.readOutput(ch, 0, hop, &output[ch][start]);
            }
            stft.advanceOutput(hop);
        }

        // A frame ending at the input position is read back starting one
        // window minus one hop later.
        const std::size_t delay = window - hop;
        for (std::size_t ch = 0; ch < channels; ++ch) {
            for (std::size_t i = 2 * window; i < length; ++i) {
                ASSERT_NEAR(output[ch][i], input[i - delay], 2e-5f) << "channel " << ch << " sample " << i;
            }
        }
    }
}

} // namespace
} // namespace zelvane
