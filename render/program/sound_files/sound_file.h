#pragma once

#include "render/program/sound_files/replayed_stream.h"
#include "render/program/sound_files/sound_header.h"
#include "render/program/temporary_file.h"
#include "render/sound_streams.h"

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

// A sound file's samples, one vector per channel, with its rate and its
// libsndfile format (container and sample type).
struct Sound {
    AudioChannels channels;
    int sampleRate = 0;
    int format = 0;
};

// Sample types an output can be asked for.
enum class SampleFormat { AsInput, Float, Pcm24, Pcm16 };

// Frames read or written per libsndfile call.
inline constexpr std::size_t kSoundChunkFrames = 65536;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// A WAV, FLAC or AIFF file (whatever libsndfile reads) of one or two
// channels, read a chunk at a time; "-" reads standard input. Throws a
// RenderError for a file it cannot read or use, and for a format that
// libsndfile cannot read whole from a pipe, given through one. A pipe's
// header is read and checked before libsndfile reads it (see
// readPipedHeader); a WAV or AIFF through one whose header holds a
// placeholder for its length is read on to the stream's end. Samples coded
// in blocks give no more frames than their bytes hold, where the last block
// is cut short too, through a pipe as by name.
class SoundFileReader : public SoundSource {
public:
    explicit SoundFileReader(const std::string& path, std::size_t chunkFrames = kSoundChunkFrames);

    int sampleRate() const { return info_.samplerate; }
    int format() const { return info_.format; }

    std::size_t channelCount() const override { return static_cast<std::size_t>(info_.channels); }
    std::uint64_t expectedFrames() const override { return static_cast<std::uint64_t>(info_.frames); }
    std::uint32_t read(float* const* block, std::uint32_t frames) override;

    // The frames its header announces, where it tells them.
    std::optional<std::uint64_t> announcedFrames() const { return announced_; }
    // The frames it will give, where known before reading: those libsndfile
    // finds in a file, those a pipe's header announces; none where it
    // leaves the length open.
    std::optional<std::uint64_t> knownFrames() const { return known_; }
    // The frames read so far; fewer than announced at the end for a cut file.
    std::uint64_t framesRead() const { return framesRead_; }

private:
    // libsndfile's reading of the pipe, its header checked first.
    SNDFILE* openPiped();
    // Why libsndfile could not open the pipe.
    std::string pipeRefusal() const;
    // Where libsndfile stops at a placeholder's count, the same samples
    // read on as raw ones; none where no more follow.
    SndfileHandle soundPastPlaceholder();
    // Takes back the frames of the chunk just read that libsndfile made up
    // past the bytes of samples coded in blocks, a file's or a pipe's.
    void keepToWhatCame();

    std::string path_;
    SF_INFO info_{};
    // The header of a WAV, RF64, AIFF or W64 as read by hand.
    std::optional<SoundHeader> header_;
    std::optional<ReplayedStream> stream_; // a pipe's, before the handle reading it
    SndfileHandle file_;
    std::size_t chunkFrames_;
    std::vector<float> interleaved_;
    std::size_t chunkRead_ = 0; // frames of the chunk already handed on
    std::size_t chunkHeld_ = 0;
    bool ended_ = false;
    std::optional<std::uint64_t> announced_;
    std::optional<std::uint64_t> known_;
    std::uint64_t framesRead_ = 0;
    // The frames libsndfile gives before a placeholder's count ends, where
    // the header holds one.
    std::optional<std::uint64_t> placeholderFrames_;
    std::uint64_t framesFromFile_ = 0;
    // Of samples coded in blocks, whose last block libsndfile fills up from
    // silence or from whatever it last read: the frames their bytes hold, a
    // file's from the start, a pipe's once its stream has ended.
    bool keepsToWhatCame_ = false;
    std::optional<std::uint64_t> framesThatCame_;
};

// Writes a sound file into a TemporaryFile a chunk at a time and puts it in
// place when finished and read back (its length in frames and its last
// frames, which FLAC's close can lose without a word, and its bytes as its
// header counts them). Integer samples are rounded to
// the nearest step; those beyond full scale are clipped and counted. A
// file of no frames is a valid empty file in every container. Throws a
// RenderError when it cannot write, and where a WAV file would pass the
// 4 GiB its header can say, an AIFF file the 2 GiB.
class SoundFileWriter : public SoundSink {
public:
    SoundFileWriter(TemporaryFile& file, int format, std::size_t channelCount, int sampleRate,
                    std::size_t chunkFrames = kSoundChunkFrames);

    void write(const float* const* block, std::uint32_t frames) override;
    // Writes what is held, closes the file, reads it back and commits it.
    void finish();

    // Samples clipped to full scale; always 0 for float formats.
    std::uint64_t clippedSamples() const { return clipped_; }
    // The largest magnitude of the samples before they were written.
    float peak() const { return peak_; }

private:
    void writeHeld();
    // Throws unless the closed file reads back as every frame written and
    // holds just the bytes its header counts.
    void checkWritten();
    // The finished file opened again for reading, from its start.
    SndfileHandle reopened(SF_INFO& info) const;

    TemporaryFile& file_;
    SndfileHandle sound_;
    int format_;
    std::size_t channelCount_;
    int sampleRate_;
    std::size_t chunkFrames_;
    bool clips_;
    // Bits of an integer sample type this writer rounds to itself; 0 for
    // float and coded types, which libsndfile converts.
    int integerBits_;
    std::uint64_t largestFile_; // bytes its header can count; 0 for no limit
    std::vector<float> interleaved_;
    std::vector<int> codes_;
    std::uint64_t framesWritten_ = 0;
    std::uint64_t clipped_ = 0;
    float peak_ = 0.0f;
};

// The libsndfile format of an output: the container its name ends in
// (.wav, .flac, .aif or .aiff), the sample type asked for or else the
// input's. Throws a RenderError when the container cannot hold that type.
int outputFormat(const std::string& path, int inputFormat, SampleFormat wanted);

// Whether the container of a format holds float samples (FLAC does not).
bool holdsFloatSamples(int format);

// The format that holds `frames` frames as the input announces them: a WAV
// past 4 GiB as RF64 (which becomes a plain WAV again where it ends smaller),
// an AIFF past 2 GiB refused. Of a length not known, a WAV is written as RF64
// and an AIFF is tried, the writer guarding it; so is a WAV of samples RF64
// cannot hold (ADPCM, GSM 6.10), whatever its length. Throws a RenderError
// for that refusal.
int formatHolding(const std::string& path, int format, std::size_t channelCount,
                  std::optional<std::uint64_t> frames);

// The whole of a sound file read at once, for short ones.
Sound readSound(const std::string& path);

// Writes a whole sound at once, for short ones.
void writeSound(const std::string& path, const AudioChannels& channels, int sampleRate, int format);

} // namespace zelvane
