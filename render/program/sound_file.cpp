#include "render/program/sound_file.h"

#include "render/nearest_names.h"
#include "render/render_error.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string_view>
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
    default:
        return "these";
    }
}

bool holds(int container, int subtype) {
    SF_INFO check{.frames = 0,
                  .samplerate = 48000,
                  .channels = 1,
                  .format = container | subtype,
                  .sections = 0,
                  .seekable = 0};
    return sf_format_check(&check) != 0;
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

// libsndfile's message without its "System error : " and final period.
std::string reason(SNDFILE* file) {
    std::string text = sf_strerror(file);
    constexpr std::string_view kPrefix = "System error : ";
    if (text.starts_with(kPrefix)) text.erase(0, kPrefix.size());
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

bool isFloat(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

} // namespace

SoundFileReader::SoundFileReader(const std::string& path, std::size_t chunkFrames)
    : path_(path), chunkFrames_(chunkFrames) {
    file_.reset(sf_open(path.c_str(), SFM_READ, &info_));
    if (!file_) throw RenderError(RenderFailure::Input, "cannot read " + path + ": " + reason(nullptr));
    if (info_.channels < 1 || info_.channels > 2) {
        throw RenderError(RenderFailure::Input, path + " has " + std::to_string(info_.channels) +
                                                    " channels; only mono and stereo files can be rendered");
    }
    if (info_.samplerate <= 0) throw RenderError(RenderFailure::Input, path + " gives no sample rate");
    info_.frames = std::max<sf_count_t>(info_.frames, 0);
    interleaved_.resize(chunkFrames_ * channelCount());
}

std::uint32_t SoundFileReader::read(float* const* block, std::uint32_t frames) {
    const std::size_t channels = channelCount();
    std::uint32_t done = 0;
    while (done < frames) {
        if (chunkRead_ == chunkHeld_) {
            if (ended_) break;
            const sf_count_t got =
                sf_readf_float(file_.get(), interleaved_.data(), static_cast<sf_count_t>(chunkFrames_));
            if (sf_error(file_.get()) != SF_ERR_NO_ERROR) {
                throw RenderError(RenderFailure::Input, "cannot read " + path_ + ": " + reason(file_.get()));
            }
            chunkHeld_ = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
            chunkRead_ = 0;
            // Only the end makes a read come back short, so no call after it waits.
            ended_ = chunkHeld_ < chunkFrames_;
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
    return done;
}

SoundFileWriter::SoundFileWriter(TemporaryFile& file, int format, std::size_t channelCount, int sampleRate,
                                 std::size_t chunkFrames)
    : file_(file), channelCount_(channelCount), chunkFrames_(chunkFrames), clips_(!isFloat(format)) {
    SF_INFO info{.frames = 0,
                 .samplerate = sampleRate,
                 .channels = static_cast<int>(channelCount),
                 .format = format,
                 .sections = 0,
                 .seekable = 0};
    const int descriptor = file.takeDescriptor();
    sound_.reset(sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE));
    if (!sound_) {
        const std::string why = reason(nullptr);
        close(descriptor);
        throw RenderError(RenderFailure::Output, "cannot write " + file.path() + ": " + why);
    }
    sf_command(sound_.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    interleaved_.reserve(chunkFrames_ * channelCount_);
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
    if (sf_writef_float(sound_.get(), interleaved_.data(), frames) != frames) {
        throw RenderError(RenderFailure::Output,
                          "cannot write " + file_.path() + ": " + reason(sound_.get()));
    }
    interleaved_.clear();
}

void SoundFileWriter::finish() {
    writeHeld();
    // Closing writes the header's final lengths.
    if (sf_close(sound_.release()) != 0) {
        throw RenderError(RenderFailure::Output, "cannot write " + file_.path() + ": closing failed");
    }
    file_.commit();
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
