#include "render/effect_catalog.h"
#include "render/effect_session.h"
#include "render/program/sound_files/sound_file.h"
#include "tests/render/render_runner.h"
#include "tests/support/clap_library.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

namespace zelvane::test {
namespace {

constexpr int kRate = 48000;
constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
// Neither a multiple of the block nor of the chunks, so that the input ends
// part way through all of them.
constexpr std::size_t kFrames = kRate / 2 + 77;
// Chunks far smaller than a block and not dividing it.
constexpr std::size_t kReadChunk = 300;
constexpr std::size_t kWriteChunk = 7;

AudioChannels streamedThroughFiles(EffectSession& session, const ScratchFolder& scratch,
                                   const RenderOptions& options) {
    {
        SoundFileReader input(scratch.file("in.wav"), kReadChunk);
        TemporaryFile file(scratch.file("out.wav"));
        SoundFileWriter output(file, kFloatWav, input.channelCount(), input.sampleRate(), kWriteChunk);
        session.render(input, output, input.sampleRate(), options);
        output.finish();
    }
    return readSound(scratch.file("out.wav")).channels;
}

// The file read and written in small chunks makes the samples of the
// render of the whole input held in memory, as the renderer made them
// before it streamed: every effect, mono and stereo, with the latency
// compensated (the tail flushed through) and not. Chorus (Spectral) is
// seeded afresh per instance, so there its level is held instead.
TEST(StreamedRender, SmallChunksMakeTheWholeInputsSamples) {
    ClapLibrary library;
    const clap_plugin_factory* factory = library.initFactory();
    ASSERT_NE(factory, nullptr);
    ScratchFolder scratch;
    const AudioChannels inputs[] = {{noisePlusTones(kFrames, kRate, 1), noisePlusTones(kFrames, kRate, 2)},
                                    {noisePlusTones(kFrames, kRate, 3)}};
    for (const EffectListing& effect : listEffects(*factory)) {
        for (const AudioChannels& input : inputs) {
            writeSound(scratch.file("in.wav"), input, kRate, kFloatWav);
            for (const bool compensate : {true, false}) {
                SCOPED_TRACE(effect.shortName + (input.size() == 1 ? " mono" : " stereo") +
                             (compensate ? " compensated" : " not compensated"));
                RenderOptions options;
                options.compensateLatency = compensate;
                auto whole = [&] {
                    EffectSession session(*factory, effect.id);
                    return session.render(input, kRate, options);
                };
                EffectSession session(*factory, effect.id);
                if (session.takesNotes()) options.notes = {60, 64, 67};
                const AudioChannels streamed = streamedThroughFiles(session, scratch, options);
                const AudioChannels expected = whole();
                ASSERT_EQ(streamed.size(), input.size());
                ASSERT_EQ(streamed[0].size(), kFrames);
                if (whole() == expected) {
                    EXPECT_EQ(streamed, expected);
                } else {
                    for (std::size_t c = 0; c < input.size(); ++c) {
                        EXPECT_NEAR(20.0 * std::log10(rms(streamed[c]) / rms(expected[c])), 0.0, 6.0);
                    }
                }
            }
        }
    }
}

// A source whose expected length is short of what it gives, as a pipe whose
// header holds a placeholder for its length.
class UnderstatedSource : public SoundSource {
public:
    UnderstatedSource(const AudioChannels& channels, std::uint64_t expected)
        : channels_(channels), expected_(expected) {}

    std::size_t channelCount() const override { return channels_.size(); }
    std::uint64_t expectedFrames() const override { return expected_; }
    std::uint32_t read(float* const* block, std::uint32_t frames) override {
        return whole_.read(block, frames);
    }

private:
    const AudioChannels& channels_;
    std::uint64_t expected_;
    ChannelsSource whole_{channels_};
};

// Every frame a source gives is rendered, however few it expected: none, a
// part of a block, or blocks short, with the latency compensated and not.
TEST(StreamedRender, AnInputLongerThanExpectedRendersWhole) {
    ClapLibrary library;
    const clap_plugin_factory* factory = library.initFactory();
    ASSERT_NE(factory, nullptr);
    const std::vector<EffectListing> effects = listEffects(*factory);
    const EffectListing& swell = findEffect(effects, "swell");
    const AudioChannels input = {noisePlusTones(kFrames, kRate, 1), noisePlusTones(kFrames, kRate, 2)};
    for (const std::uint64_t expected : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{kFrames / 3}}) {
        for (const bool compensate : {true, false}) {
            SCOPED_TRACE(std::to_string(expected) + (compensate ? " compensated" : " not compensated"));
            RenderOptions options;
            options.compensateLatency = compensate;
            EffectSession whole(*factory, swell.id);
            const AudioChannels wanted = whole.render(input, kRate, options);
            UnderstatedSource source(input, expected);
            ChannelsSink sink(input.size());
            EffectSession session(*factory, swell.id);
            session.render(source, sink, kRate, options);
            EXPECT_EQ(sink.channels, wanted);
        }
    }
}

} // namespace
} // namespace zelvane::test
