#include "render/program/sound_files/sound_file.h"

#include "render/nearest_names.h"
#include "render/program/sound_files/aiff_pad_byte.h"
#include "render/program/sound_files/announced_frames.h"
#include "render/program/sound_files/empty_wav_size.h"
#include "render/program/sound_files/header_length.h"
#include "render/program/sound_files/held_frames.h"
#include "render/program/sound_files/piped_header.h"
#include "render/program/sound_files/sample_bytes.h"
#include "render/program/sound_files/virtual_sound_file.h"
#include "render/render_error.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zelvane {

namespace {

int containerOf(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    const std::string extension = lowerCase(path.substr(dot + 1));
    if (extension == "wav") return SF_FORMAT_WAV;
    if (extension == "flac") return SF_FORMAT_FLAC;
    if (extension == "aif" || extension == "aiff") return SF_FORMAT_AIFF;
    return 0;
}

const char* sampleTypeName(int subtype) {
    switch (subtype) {
    case SF_FORMAT_FLOAT:
        return "32-bit float";
    case SF_FORMAT_DOUBLE:
        return "64-bit float";
    case SF_FORMAT_PCM_24:
        return "24-bit";
    case SF_FORMAT_PCM_16:
        return "16-bit";
    default: {
        SF_FORMAT_INFO info{.format = subtype, .name = nullptr, .extension = nullptr};
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr) {
            return info.name;
        }
        return "these";
    }
    }
}

bool holds(int container, int subtype) {
    SF_INFO check{.frames = 0,
                  .samplerate = 48000,
                  .channels = 1,
                  .format = container | subtype,
                  .sections = 0,
                  .seekable = 0};
    if (sf_format_check(&check) == 0) return false;
    // sf_format_check passes some formats libsndfile cannot write (MP3
    // samples in a WAV), so one is tried on a file that keeps nothing.
    SF_VIRTUAL_IO io = virtualSoundFileIo();
    VirtualSoundFile file;
    const SndfileHandle trial(sf_open_virtual(&io, SFM_WRITE, &check, &file));
    // Some open but cannot write a sample (DWVW 12 in AIFF).
    const int silence = 0;
    return trial != nullptr && sf_writef_int(trial.get(), &silence, 1) == 1;
}

// The --format choices a container holds, as "24 or 16".
std::string choicesFor(int container) {
    std::vector<std::string> choices;
    for (const auto& [subtype, name] :
         {std::pair{SF_FORMAT_FLOAT, "float"}, std::pair{SF_FORMAT_PCM_24, "24"},
          std::pair{SF_FORMAT_PCM_16, "16"}}) {
        if (holds(container, subtype)) choices.emplace_back(name);
    }
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    }
    return text;
}

// libsndfile's message without its "System error : " or "Error : " and
// final period.
std::string reason(SNDFILE* file) {
    std::string text = sf_strerror(file);
    for (const std::string_view prefix : {"System error : ", "Error : "}) {
        if (text.starts_with(prefix)) text.erase(0, prefix.size());
    }
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Why a write through libsndfile failed: the system's error where one was
// met, which libsndfile words as its own in places (a full disk as a FLAC
// file starts is "problem with initialization of the flac decoder").
// `errno` is cleared before the call.
std::string writeFailure(SNDFILE* file) {
    const int error = errno;
    if (sf_error(file) != SF_ERR_SYSTEM && error != 0) return std::strerror(error);
    return reason(file);
}

// Standard input or a named pipe, which libsndfile reads without seeking.
bool isPipe(const std::string& path) {
    struct stat status {};
    const int result = path == "-" ? fstat(STDIN_FILENO, &status) : stat(path.c_str(), &status);
    return result == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// The sample types libsndfile reads alike in a raw stream and in a WAV or
// AIFF: one sample after another, none coded in blocks.
bool readsRaw(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

// The containers libsndfile 1.2.0 reads from a pipe as from a file, found by
// trying each; RF64 comes short and late, CAF empty, and FLAC, GSM 6.10 and
// others fail.
bool readWholeFromAPipe(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
    case SF_FORMAT_PAF:
    case SF_FORMAT_SVX:
    case SF_FORMAT_NIST:
    case SF_FORMAT_IRCAM:
    case SF_FORMAT_MAT4:
    case SF_FORMAT_MAT5:
    case SF_FORMAT_PVF:
    case SF_FORMAT_AVR:
    case SF_FORMAT_MPC2K:
        return true;
    default:
        return false;
    }
}

const char* containerName(int format) {
    SF_FORMAT_INFO info{.format = format & SF_FORMAT_TYPEMASK, .name = nullptr, .extension = nullptr};
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr) {
        return info.name;
    }
    return "this format's";
}

std::string cannotCarryWhole(int format) {
    return std::string("a pipe cannot carry ") + containerName(format) +
           " files whole: give the input as a file";
}

// libsndfile counts the G.72x samples of an AU file from the file's length,
// which a pipe has not, and reads none from one.
bool readsSamplesFromAPipe(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AU ||
           (subtype != SF_FORMAT_G721_32 && subtype != SF_FORMAT_G723_24 && subtype != SF_FORMAT_G723_40);
}

std::string cannotCarrySamples(int format) {
    return std::string("a pipe cannot carry ") + sampleTypeName(format & SF_FORMAT_SUBMASK) + " samples in " +
           containerName(format) + " files: give the input as a file";
}

// The bytes a closed file holds from the start of its samples, as many as
// a pipe would give: libsndfile reads on past what a header counts as far as
// the last block it counts.
std::uint64_t bytesFromTheSamples(const SoundHeader& header, const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return 0;
    const auto fileBytes = static_cast<std::uint64_t>(status.st_size);
    return fileBytes > header.samplesAt() ? fileBytes - header.samplesAt() : 0;
}

constexpr const char* kPipeFormats = "WAV, AIFF, W64, AU, Ogg and MP3 files come through a pipe, FLAC, "
                                     "RF64, CAF and GSM 6.10 do not: give the input as a file";

bool isFloat(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// libsndfile's own float to integer conversion truncates where it clips
// (in WAV and AIFF), so integer samples are rounded here and handed over as
// 32-bit integers, which it shifts down exactly.
int integerBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

// Whether libsndfile codes a format's samples in blocks, which it may fill
// up: those it converts itself, but for u-law and A-law, one byte each.
bool codedInBlocks(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return integerBits(format) == 0 && !isFloat(format) && subtype != SF_FORMAT_ULAW &&
           subtype != SF_FORMAT_ALAW;
}

// The nearest of the `bits`-bit steps, clipped to full scale, in the top
// bits of an int; NaN, which has none, is silence.
int roundedCode(float sample, int bits) {
    const double fullScale = std::ldexp(1.0, bits - 1);
    const double scaled = double(sample) * fullScale;
    if (std::isnan(scaled)) return 0;
    const double code = std::clamp(std::nearbyint(scaled), -fullScale, fullScale - 1.0);
    return static_cast<int>(static_cast<std::int64_t>(code) * (std::int64_t{1} << (32 - bits)));
}

// The bytes a header can count: a WAV's sizes are 32 bits, an AIFF's
// signed 32 bits; 0 where nothing limits them.
std::uint64_t largestFileOf(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
        return 0xFFFFFFFFu;
    case SF_FORMAT_AIFF:
        return 0x7FFFFFFFu;
    default:
        return 0;
    }
}

// libsndfile writes an AIFF header's rate wrongly from 2^30 Hz up, so the
// file would read back at another rate.
constexpr int kLargestAiffRate = (1 << 30) - 1;

// "4 GiB" for a WAV's limit, "2 GiB" for an AIFF's.
std::string sizeName(std::uint64_t largestFile) { return std::to_string((largestFile + 1) >> 30) + " GiB"; }

// Whether a WAV of this sample type can grow into RF64; libsndfile writes
// no ADPCM, GSM 6.10 nor G.721 there.
bool rf64Holds(int format) { return holds(SF_FORMAT_RF64, format & SF_FORMAT_SUBMASK); }

// Why an output cannot take the whole input, before the render or as it
// grows. A plain WAV is only written for an input that announced a length
// it fits (else RF64), so only more than announced passes it, unless RF64
// cannot hold its samples; an AIFF is also tried for an input of an open
// length.
std::string pastTheHeader(int format) {
    const std::uint64_t largestFile = largestFileOf(format);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF) {
        return "the input is too long for an AIFF file, whose header cannot count past " +
               sizeName(largestFile) + "; name the output .wav or .flac";
    }
    if (!rf64Holds(format)) {
        return std::string("the input is too long for a WAV file of ") +
               sampleTypeName(format & SF_FORMAT_SUBMASK) + " samples, whose header cannot count past " +
               sizeName(largestFile) + ", and RF64 cannot hold them: choose --format " +
               choicesFor(SF_FORMAT_RF64);
    }
    return "the input holds more than it announced, past the " + sizeName(largestFile) +
           " this file's header can count: name the output .flac";
}

// Room left for the header and its chunks when choosing by the frames.
constexpr std::uint64_t kHeaderRoom = 1 << 20;

int copyOf(int descriptor) { return fcntl(descriptor, F_DUPFD_CLOEXEC, 0); }

// Frames read back from the end of a finished file: enough to decode its
// last FLAC frame, whose loss its close does not report.
constexpr sf_count_t kCheckedTail = 4096;
// More frames than the longest block of an ADPCM encoding holds (4089 for
// IMA ADPCM mono in libsndfile's WAV).
constexpr std::uint64_t kLargestCodedBlock = 8192;

} // namespace

SoundFileReader::SoundFileReader(const std::string& path, std::size_t chunkFrames)
    : path_(path), chunkFrames_(chunkFrames) {
    struct stat status {};
    if (path != "-" && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw RenderError(RenderFailure::Input,
                          "cannot read " + path + ": it is a folder; name a sound file");
    }
    const bool piped = isPipe(path);
    file_.reset(piped ? openPiped() : sf_open(path.c_str(), SFM_READ, &info_));
    if (!file_ && piped)
        throw RenderError(RenderFailure::Input, "cannot read " + path + ": " + pipeRefusal());
    if (!file_) {
        // libsndfile's words for a header without a sample rate or channels.
        if (std::string(sf_strerror(nullptr)).find("SF_INFO struct incomplete") != std::string::npos) {
            throw RenderError(RenderFailure::Input, "cannot read " + path +
                                                        ": its header gives no sample rate or no channels; "
                                                        "the file is damaged, export it again");
        }
        throw RenderError(RenderFailure::Input, "cannot read " + path + ": " + reason(nullptr));
    }
    if (!piped) header_ = soundHeaderOfFile(path);
    // libsndfile counts a block that a file of coded samples ends inside as
    // whole; it is given only as far as its bytes go.
    keepsToWhatCame_ = header_ && fixedSampleBytes(info_.format) == 0;
    if (keepsToWhatCame_ && !piped) {
        framesThatCame_ = framesHeldBy(*header_, bytesFromTheSamples(*header_, path));
        keepsToWhatCame_ = framesThatCame_.has_value();
        if (framesThatCame_) info_.frames = std::min(info_.frames, static_cast<sf_count_t>(*framesThatCame_));
    }
    if (info_.channels < 1 || info_.channels > 2) {
        throw RenderError(RenderFailure::Input, path + " has " + std::to_string(info_.channels) +
                                                    " channels; only mono and stereo files can be rendered");
    }
    if (info_.samplerate <= 0) throw RenderError(RenderFailure::Input, path + " gives no sample rate");
    if (piped && !readWholeFromAPipe(info_.format))
        throw RenderError(RenderFailure::Input,
                          "cannot read " + path + ": " + cannotCarryWhole(info_.format));
    if (piped && !readsSamplesFromAPipe(info_.format))
        throw RenderError(RenderFailure::Input,
                          "cannot read " + path + ": " + cannotCarrySamples(info_.format));
    announced_ = zelvane::announcedFrames(header_, info_, piped);
    if (piped && headerCount(header_, info_).placeholder) {
        placeholderFrames_ = static_cast<std::uint64_t>(std::max<sf_count_t>(info_.frames, 0));
    }
    // libsndfile measures a file's samples, a pipe's it cannot.
    if (piped) {
        known_ = announced_;
    } else if (!isOpenLength(static_cast<std::uint64_t>(info_.frames))) {
        known_ = static_cast<std::uint64_t>(std::max<sf_count_t>(info_.frames, 0));
    }
    info_.frames = std::max<sf_count_t>(info_.frames, 0);
    interleaved_.resize(chunkFrames_ * channelCount());
}

SNDFILE* SoundFileReader::openPiped() {
    const bool named = path_ != "-";
    const int input = named ? open(path_.c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (input < 0)
        throw RenderError(RenderFailure::Input, "cannot read " + path_ + ": " + std::strerror(errno));
    PipedHeader piped;
    try {
        piped = readPipedHeader(input, path_);
    } catch (const RenderError&) {
        if (named) close(input);
        throw;
    }
    header_ = std::move(piped.header);
    stream_.emplace(input, named, std::move(piped.bytes));
    const int descriptor = copyOf(stream_->descriptor());
    if (descriptor < 0)
        throw RenderError(RenderFailure::Input, "cannot read " + path_ + ": " + std::strerror(errno));
    return sf_open_fd(descriptor, SFM_READ, &info_, SF_TRUE);
}

std::string SoundFileReader::pipeRefusal() const {
    const std::string words = reason(nullptr);
    // The same header in a file tells what libsndfile cannot take from a pipe.
    const std::optional<SF_INFO> inFile = header_ ? soundHeldBy(header_->forLibsndfile(), 0) : std::nullopt;
    if (!inFile) return words + "; " + kPipeFormats;
    if (!readWholeFromAPipe(inFile->format)) return cannotCarryWhole(inFile->format);
    const char* samples = sampleTypeName(inFile->format & SF_FORMAT_SUBMASK);
    if (headerCount(header_, *inFile).placeholder) {
        return std::string("its header leaves its length open, which a pipe of ") + samples +
               " samples cannot be read without; give the input as a file, or send 16-bit, 24-bit or float "
               "samples";
    }
    // libsndfile opens samples coded in blocks only where their header
    // counts fewer than 2^31 frames, as a file that holds them all would.
    const std::optional<std::uint64_t> soundBytes = header_->countedSoundBytes();
    if (fixedSampleBytes(inFile->format) == 0 && soundBytes &&
        !soundHeldBy(header_->forLibsndfile(), *soundBytes)) {
        return "its header counts " + std::to_string(*soundBytes) + " bytes of " + samples +
               " samples, 2^31 frames or more, more than a pipe of them is read with: give the input as a "
               "file";
    }
    return cannotCarrySamples(inFile->format);
}

SndfileHandle SoundFileReader::soundPastPlaceholder() {
    const int subtype = info_.format & SF_FORMAT_SUBMASK;
    const sf_count_t counted = static_cast<sf_count_t>(framesFromFile_);
    if (!readsRaw(subtype)) {
        // Samples coded in blocks cannot be taken up mid-stream.
        unsigned char next = 0;
        ssize_t got = 0;
        do {
            got = ::read(stream_->descriptor(), &next, 1);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return nullptr;
        throw RenderError(RenderFailure::Input,
                          "cannot read " + path_ + ": it goes on past the " + std::to_string(counted) +
                              " frames its header counts as a placeholder for an open length, and " +
                              sampleTypeName(subtype) +
                              " samples cannot be read on from there; send 16-bit, 24-bit or float samples");
    }
    // libsndfile has read just the frames counted, so the next byte starts a
    // frame; its own conversion of raw samples gives the same floats.
    const bool swapped = sf_command(file_.get(), SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    const bool bigEndian = (std::endian::native == std::endian::big) != swapped;
    SF_INFO raw{.frames = 0,
                .samplerate = info_.samplerate,
                .channels = info_.channels,
                .format = SF_FORMAT_RAW | subtype | (bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE),
                .sections = 0,
                .seekable = 0};
    const int descriptor = copyOf(stream_->descriptor());
    SndfileHandle sound(descriptor < 0 ? nullptr : sf_open_fd(descriptor, SFM_READ, &raw, SF_TRUE));
    if (!sound) {
        throw RenderError(RenderFailure::Input, "cannot read " + path_ + " past the " +
                                                    std::to_string(counted) +
                                                    " frames its header counts: " + reason(nullptr));
    }
    return sound;
}

void SoundFileReader::keepToWhatCame() {
    if (!framesThatCame_) {
        const std::optional<std::uint64_t> came = stream_->bytesAfterStart();
        if (!came) return;
        framesThatCame_ = framesHeldBy(*header_, *came).value_or(0);
    }
    if (framesFromFile_ <= *framesThatCame_) return;
    const std::uint64_t madeUp = std::min<std::uint64_t>(framesFromFile_ - *framesThatCame_, chunkHeld_);
    chunkHeld_ -= static_cast<std::size_t>(madeUp);
    framesFromFile_ -= madeUp;
    ended_ = true;
}

std::uint32_t SoundFileReader::read(float* const* block, std::uint32_t frames) {
    const std::size_t channels = channelCount();
    std::uint32_t done = 0;
    while (done < frames) {
        if (chunkRead_ == chunkHeld_) {
            if (ended_) break;
            // libsndfile takes as many bytes as it is asked for from a pipe,
            // also past its count, so it is asked for no more than that.
            const std::uint64_t wanted = std::min<std::uint64_t>(
                chunkFrames_, placeholderFrames_.value_or(SF_COUNT_MAX) - framesFromFile_);
            const sf_count_t got =
                sf_readf_float(file_.get(), interleaved_.data(), static_cast<sf_count_t>(wanted));
            if (sf_error(file_.get()) != SF_ERR_NO_ERROR) {
                throw RenderError(RenderFailure::Input, "cannot read " + path_ + ": " + reason(file_.get()));
            }
            chunkHeld_ = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
            chunkRead_ = 0;
            framesFromFile_ += chunkHeld_;
            // Only the end makes a read come back short, so no call after it waits.
            ended_ = chunkHeld_ < wanted;
            if (keepsToWhatCame_) keepToWhatCame();
            if (placeholderFrames_ == framesFromFile_) {
                placeholderFrames_.reset();
                file_ = soundPastPlaceholder();
                ended_ = !file_;
            }
            // A pipe whose stream failed ended early, not at its end.
            if (ended_ && stream_ && stream_->failure() != 0) {
                throw RenderError(RenderFailure::Input,
                                  "cannot read " + path_ + ": " + std::strerror(stream_->failure()));
            }
            continue;
        }
        const std::size_t count = std::min<std::size_t>(frames - done, chunkHeld_ - chunkRead_);
        const float* from = interleaved_.data() + chunkRead_ * channels;
        for (std::size_t t = 0; t < count; ++t) {
            for (std::size_t c = 0; c < channels; ++c) block[c][done + t] = from[t * channels + c];
        }
        chunkRead_ += count;
        done += static_cast<std::uint32_t>(count);
    }
    framesRead_ += done;
    return done;
}

SoundFileWriter::SoundFileWriter(TemporaryFile& file, int format, std::size_t channelCount, int sampleRate,
                                 std::size_t chunkFrames)
    : file_(file), format_(format), channelCount_(channelCount), sampleRate_(sampleRate),
      chunkFrames_(chunkFrames), clips_(!isFloat(format)), integerBits_(integerBits(format)),
      largestFile_(largestFileOf(format)) {
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF && sampleRate > kLargestAiffRate) {
        throw cannotWrite(file.path(), "an AIFF file is written at sample rates up to " +
                                           std::to_string(kLargestAiffRate) + " Hz, not " +
                                           std::to_string(sampleRate) + " Hz: name the output .wav");
    }
    SF_INFO info{.frames = 0,
                 .samplerate = sampleRate,
                 .channels = static_cast<int>(channelCount),
                 .format = format,
                 .sections = 0,
                 .seekable = 0};
    // libsndfile closes the descriptor it is given when it cannot open the
    // file, whatever it is told, so it gets one of its own; the temporary
    // file keeps its own to sync and read back.
    const int descriptor = copyOf(file.descriptor());
    if (descriptor < 0) throw cannotWrite(file.path(), std::strerror(errno));
    errno = 0;
    sound_.reset(sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE));
    if (!sound_) throw cannotWrite(file.path(), writeFailure(nullptr));
    sf_command(sound_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
        sf_command(sound_.get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    interleaved_.reserve(chunkFrames_ * channelCount_);
    if (integerBits_ != 0) codes_.reserve(chunkFrames_ * channelCount_);
}

void SoundFileWriter::write(const float* const* block, std::uint32_t frames) {
    for (std::uint32_t t = 0; t < frames; ++t) {
        for (std::size_t c = 0; c < channelCount_; ++c) {
            const float sample = block[c][t];
            const float magnitude = std::abs(sample);
            peak_ = std::max(peak_, magnitude);
            if (clips_ && magnitude > 1.0f) ++clipped_;
            interleaved_.push_back(sample);
        }
        if (interleaved_.size() == chunkFrames_ * channelCount_) writeHeld();
    }
}

void SoundFileWriter::writeHeld() {
    const auto frames = static_cast<sf_count_t>(interleaved_.size() / channelCount_);
    sf_count_t written = 0;
    errno = 0;
    if (integerBits_ != 0) {
        codes_.clear();
        for (const float sample : interleaved_) codes_.push_back(roundedCode(sample, integerBits_));
        written = sf_writef_int(sound_.get(), codes_.data(), frames);
    } else {
        written = sf_writef_float(sound_.get(), interleaved_.data(), frames);
    }
    if (written != frames) throw cannotWrite(file_.path(), writeFailure(sound_.get()));
    framesWritten_ += static_cast<std::uint64_t>(frames);
    interleaved_.clear();
    struct stat size {};
    if (largestFile_ != 0 && fstat(file_.descriptor(), &size) == 0 &&
        static_cast<std::uint64_t>(size.st_size) > largestFile_) {
        throw cannotWrite(file_.path(), pastTheHeader(format_));
    }
}

void SoundFileWriter::finish() {
    writeHeld();
    // libsndfile starts a FLAC stream with its first samples, and writes
    // nothing at all without them.
    if ((format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && framesWritten_ == 0) {
        errno = 0;
        sf_command(sound_.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
        if (sf_error(sound_.get()) != SF_ERR_NO_ERROR) {
            throw cannotWrite(file_.path(), writeFailure(sound_.get()));
        }
    }
    // Closing writes the header's final lengths.
    if (sf_close(sound_.release()) != 0) throw cannotWrite(file_.path(), "closing failed");
    // Headers libsndfile miscounts are set right before the read-back, which
    // takes its word for the frames.
    if (!uncountAiffPadByte(file_.descriptor(), format_, channelCount_, framesWritten_) ||
        !countEmptyWavWhole(file_.descriptor(), format_, framesWritten_)) {
        throw cannotWrite(file_.path(), std::strerror(errno));
    }
    checkWritten();
    file_.commit();
}

SndfileHandle SoundFileWriter::reopened(SF_INFO& info) const {
    info = SF_INFO{};
    if (lseek(file_.descriptor(), 0, SEEK_SET) != 0) return nullptr;
    const int descriptor = copyOf(file_.descriptor());
    if (descriptor < 0) return nullptr;
    return SndfileHandle(sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE));
}

void SoundFileWriter::checkWritten() {
    SF_INFO info{};
    SndfileHandle written = reopened(info);
    if (!written) {
        throw cannotWrite(file_.path(), "the finished file cannot be read back (" + reason(nullptr) +
                                            "); is the disk full?");
    }
    // A FLAC stream of no frames leaves its length open; an ADPCM file
    // fills its last block up with silence.
    const bool emptyStream = framesWritten_ == 0 && info.frames == SF_COUNT_MAX;
    const bool filledBlock = codedInBlocks(format_) && info.frames >= 0 &&
                             static_cast<std::uint64_t>(info.frames) >= framesWritten_ &&
                             static_cast<std::uint64_t>(info.frames) < framesWritten_ + kLargestCodedBlock;
    const bool described = info.channels == static_cast<int>(channelCount_) &&
                           info.samplerate == sampleRate_ &&
                           (info.format & SF_FORMAT_SUBMASK) == (format_ & SF_FORMAT_SUBMASK);
    if (!described ||
        (!emptyStream && !filledBlock && static_cast<std::uint64_t>(info.frames) != framesWritten_)) {
        // libsndfile's largest count stands for a length it could not read.
        const std::string found =
            info.frames == SF_COUNT_MAX ? "an unknown number of" : std::to_string(info.frames);
        throw cannotWrite(file_.path(), "the finished file reads back as " + found + " frames of the " +
                                            std::to_string(framesWritten_) + " written; is the disk full?");
    }
    // Its last frames, sought where the encoding allows it, else read
    // through from the start (GSM 6.10 cannot seek).
    const sf_count_t frames = emptyStream ? 0 : info.frames;
    const sf_count_t tail = std::min(frames, kCheckedTail);
    sf_count_t start = 0;
    if (sf_seek(written.get(), frames - tail, SEEK_SET) == frames - tail) {
        start = frames - tail;
    } else {
        written = reopened(info);
    }
    std::vector<float> samples(static_cast<std::size_t>(kCheckedTail) * channelCount_);
    sf_count_t read = start;
    for (sf_count_t got = 1; written && got > 0;) {
        got = sf_readf_float(written.get(), samples.data(), kCheckedTail);
        read += std::max<sf_count_t>(got, 0);
    }
    if (!written || read != frames || sf_error(written.get()) != SF_ERR_NO_ERROR) {
        throw cannotWrite(file_.path(), "the finished file reads back " + std::to_string(read) +
                                            " frames of the " + std::to_string(frames) +
                                            " its header says; is the disk full?");
    }
    std::string fault;
    if (!headerLengthFault(file_.descriptor(), format_, fault))
        throw cannotWrite(file_.path(), std::strerror(errno));
    if (!fault.empty()) throw cannotWrite(file_.path(), "the finished file " + fault + "; is the disk full?");
}

int outputFormat(const std::string& path, int inputFormat, SampleFormat wanted) {
    const int container = containerOf(path);
    if (container == 0) {
        throw RenderError(RenderFailure::Usage,
                          "cannot tell the format of " + path + ": name it .wav, .flac, .aif or .aiff");
    }
    int subtype = inputFormat & SF_FORMAT_SUBMASK;
    switch (wanted) {
    case SampleFormat::AsInput:
        break;
    case SampleFormat::Float:
        subtype = SF_FORMAT_FLOAT;
        break;
    case SampleFormat::Pcm24:
        subtype = SF_FORMAT_PCM_24;
        break;
    case SampleFormat::Pcm16:
        subtype = SF_FORMAT_PCM_16;
        break;
    }
    if (!holds(container, subtype)) {
        throw RenderError(RenderFailure::Usage, path + " cannot hold " + sampleTypeName(subtype) +
                                                    " samples: choose --format " + choicesFor(container));
    }
    return container | subtype;
}

bool holdsFloatSamples(int format) { return holds(format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLOAT); }

int formatHolding(const std::string& path, int format, std::size_t channelCount,
                  std::optional<std::uint64_t> frames) {
    const std::uint64_t largestFile = largestFileOf(format);
    if (largestFile == 0) return format;
    // Compared as a division, which no count overflows. A type coded in
    // blocks or bits is taken at a byte a sample.
    const std::uint64_t frameBytes = channelCount * std::max<std::size_t>(fixedSampleBytes(format), 1);
    if (frames && *frames <= (largestFile - kHeaderRoom) / frameBytes) return format;
    // RF64 turns back into a plain WAV where the file ends small.
    const bool wav = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    if (wav && rf64Holds(format)) return SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
    // A length not known, or of samples RF64 cannot hold (coded, so smaller
    // than a byte a sample), is tried, the writer guarding it.
    if (!frames || wav) return format;
    throw cannotWrite(path, pastTheHeader(format));
}

Sound readSound(const std::string& path) {
    SoundFileReader reader(path);
    Sound sound{.channels = AudioChannels(reader.channelCount()),
                .sampleRate = reader.sampleRate(),
                .format = reader.format()};
    std::vector<float> block[2] = {std::vector<float>(kSoundChunkFrames),
                                   std::vector<float>(kSoundChunkFrames)};
    float* pointers[2] = {block[0].data(), block[1].data()};
    for (;;) {
        const std::uint32_t frames = reader.read(pointers, kSoundChunkFrames);
        for (std::size_t c = 0; c < sound.channels.size(); ++c) {
            sound.channels[c].insert(sound.channels[c].end(), block[c].begin(), block[c].begin() + frames);
        }
        if (frames < kSoundChunkFrames) return sound;
    }
}

void writeSound(const std::string& path, const AudioChannels& channels, int sampleRate, int format) {
    TemporaryFile file(path);
    SoundFileWriter writer(file, format, channels.size(), sampleRate);
    std::vector<const float*> pointers;
    for (const std::vector<float>& channel : channels) pointers.push_back(channel.data());
    for (std::size_t start = 0; start < (channels.empty() ? 0 : channels[0].size());) {
        const auto frames =
            static_cast<std::uint32_t>(std::min(kSoundChunkFrames, channels[0].size() - start));
        writer.write(pointers.data(), frames);
        for (const float*& pointer : pointers) pointer += frames;
        start += frames;
    }
    writer.finish();
}

} // namespace zelvane
