#pragma once

#include "render/effect_session.h"

#include <string>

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

// Reads a WAV, FLAC or AIFF file (whatever libsndfile reads), no more than
// two channels. Throws a RenderError for a file it cannot read or use.
Sound readSound(const std::string& path);

// The libsndfile format of an output: the container its name ends in
// (.wav, .flac, .aif or .aiff), the sample type asked for or else the
// input's. Throws a RenderError when the container cannot hold that type.
int outputFormat(const std::string& path, int inputFormat, SampleFormat wanted);

// Writes the file under a temporary name beside it and renames it at the
// end, so an output is either whole or not there. Samples beyond full scale
// are clipped in integer formats. Throws a RenderError when it cannot.
void writeSound(const std::string& path, const AudioChannels& channels, int sampleRate, int format);

} // namespace zelvane
