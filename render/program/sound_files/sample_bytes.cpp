/*
 * Maps the subtype bits of a libsndfile format to the fixed byte width of one sample, ignoring the
 * container bits.
 */
#include "render/program/sound_files/sample_bytes.h"

#include <sndfile.h>

namespace zelvane {

std::size_t fixedSampleBytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    // Other subtypes, such as ADPCM and the G.72x codecs, give 0.
    default:
        return 0;
    }
}

} // namespace zelvane
