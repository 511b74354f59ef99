/* Writes a sound file as libsndfile writes it, for the encodings its own
 * sndfile-convert cannot: libsndfile-writer KIND INPUT OUTPUT, OUTPUT "-"
 * for standard output (a pipe gets libsndfile's header for an unknown
 * length). NMS ADPCM takes a mono INPUT. */
#include <sndfile.h>
#include <stdio.h>
#include <string.h>

static const struct {
    const char* name;
    int format;
} kinds[] = {
    {"wav-pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"wav-float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"wav-ima", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
    {"wav-ms", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
    {"wav-nms", SF_FORMAT_WAV | SF_FORMAT_NMS_ADPCM_32},
    {"wav-g721", SF_FORMAT_WAV | SF_FORMAT_G721_32},
    {"rifx-pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG},
    {"rf64-pcm16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
    {"w64-pcm16", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
    {"w64-ima", SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM},
    {"aiff-pcm16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"aiff-float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {"au-pcm16", SF_FORMAT_AU | SF_FORMAT_PCM_16},
    {"au-g721", SF_FORMAT_AU | SF_FORMAT_G721_32},
};

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: libsndfile-writer KIND INPUT OUTPUT\n");
        return 2;
    }
    int format = 0;
    for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i)
        if (strcmp(argv[1], kinds[i].name) == 0) format = kinds[i].format;
    SF_INFO info = {0};
    SNDFILE* in = sf_open(argv[2], SFM_READ, &info);
    if (format == 0 || in == NULL) {
        fprintf(stderr, "libsndfile-writer: unknown kind %s or unreadable %s\n", argv[1], argv[2]);
        return 2;
    }
    info.format = format;
    /* NMS ADPCM is defined at 8 kHz only: the same samples are relabelled. */
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_NMS_ADPCM_32) info.samplerate = 8000;
    SNDFILE* out =
        strcmp(argv[3], "-") == 0 ? sf_open_fd(1, SFM_WRITE, &info, 0) : sf_open(argv[3], SFM_WRITE, &info);
    if (out == NULL) {
        fprintf(stderr, "libsndfile-writer: %s\n", sf_strerror(NULL));
        return 1;
    }
    float block[4096];
    const sf_count_t frames = 4096 / info.channels;
    sf_count_t read;
    while ((read = sf_readf_float(in, block, frames)) > 0) sf_writef_float(out, block, read);
    sf_close(in);
    return sf_close(out) == 0 ? 0 : 1;
}
