#include "render/program/sound_file.h"

#include "render/nearest_names.h"
#include "render/program/whole_file.h"
#include "render/render_error.h"

#include <sndfile.h>

#include <cstdio>
#include <memory>
#include <string_view>

namespace zelvane {

namespace {

// Frames read or written per libsndfile call.
constexpr sf_count_t kChunkFrames = 65536;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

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

// libsndfile's message without its "System error : " and final period.
std::string reason(SNDFILE* file) {
    std::string text = sf_strerror(file);
    constexpr std::string_view kPrefix = "System error : ";
    if (text.starts_with(kPrefix)) text.erase(0, kPrefix.size());
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

Sound readSound(const std::string& path) {
    SF_INFO info{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw RenderError(RenderFailure::Input, "cannot read " + path + ": " + reason(nullptr));
    if (info.channels < 1 || info.channels > 2) {
        throw RenderError(RenderFailure::Input, path + " has " + std::to_string(info.channels) +
                                                    " channels; only mono and stereo files can be rendered");
    }
    if (info.samplerate <= 0) throw RenderError(RenderFailure::Input, path + " gives no sample rate");
    Sound sound;
    sound.sampleRate = info.samplerate;
    sound.format = info.format;
    sound.channels.assign(static_cast<std::size_t>(info.channels), {});
    // Read chunk by chunk, so memory follows the samples there are rather
    // than the length the header claims.
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames) * channels);
    for (;;) {
        const sf_count_t frames = sf_readf_float(file.get(), interleaved.data(), kChunkFrames);
        if (frames <= 0) break;
        for (sf_count_t t = 0; t < frames; ++t) {
            for (std::size_t c = 0; c < channels; ++c) {
                sound.channels[c].push_back(interleaved[static_cast<std::size_t>(t) * channels + c]);
            }
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        throw RenderError(RenderFailure::Input, "cannot read " + path + ": " + reason(file.get()));
    }
    return sound;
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
    SF_INFO check{.frames = 0,
                  .samplerate = 48000,
                  .channels = 1,
                  .format = container | subtype,
                  .sections = 0,
                  .seekable = 0};
    if (!sf_format_check(&check)) {
        throw RenderError(RenderFailure::Usage, path + " cannot hold " + sampleTypeName(subtype) +
                                                    " samples: choose others with --format float, 24 or 16");
    }
    return container | subtype;
}

void writeSound(const std::string& path, const AudioChannels& channels, int sampleRate, int format) {
    const std::string temporary = temporaryNameFor(path);
    SF_INFO info{.frames = 0,
                 .samplerate = sampleRate,
                 .channels = static_cast<int>(channels.size()),
                 .format = format,
                 .sections = 0,
                 .seekable = 0};
    bool written = false;
    std::string failure;
    {
        SndfileHandle file(sf_open(temporary.c_str(), SFM_WRITE, &info));
        if (!file) {
            throw RenderError(RenderFailure::Output, "cannot write " + path + ": " + reason(nullptr));
        }
        sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
        const std::size_t count = channels.empty() ? 0 : channels[0].size();
        std::vector<float> interleaved;
        written = true;
        for (std::size_t start = 0; start < count && written; start += kChunkFrames) {
            const std::size_t frames = std::min<std::size_t>(kChunkFrames, count - start);
            interleaved.resize(frames * channels.size());
            for (std::size_t t = 0; t < frames; ++t) {
                for (std::size_t c = 0; c < channels.size(); ++c) {
                    interleaved[t * channels.size() + c] = channels[c][start + t];
                }
            }
            written = sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames)) ==
                      static_cast<sf_count_t>(frames);
        }
        if (!written) failure = reason(file.get());
        // Closing writes the header's final lengths.
        if (sf_close(file.release()) != 0 && written) {
            written = false;
            failure = "closing failed";
        }
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        failure = "cannot rename the finished file into place";
    }
    if (!written) {
        std::remove(temporary.c_str());
        throw RenderError(RenderFailure::Output, "cannot write " + path + ": " + failure);
    }
}

} // namespace zelvane
