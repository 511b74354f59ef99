#pragma once

#include <sndfile.h>

#include <vector>

namespace zelvane {

// A file libsndfile opens in memory, holding nothing but its length: it
// reads `start` and then silence up to `length`, and what is written moves
// its end but is not kept. It tries a format without a file, or tells what
// libsndfile would make of a header followed by so many bytes.
struct VirtualSoundFile {
    const std::vector<unsigned char>* start = nullptr;
    sf_count_t length = 0;
    sf_count_t position = 0;
};

// The calls through which libsndfile reaches a VirtualSoundFile.
SF_VIRTUAL_IO virtualSoundFileIo();

} // namespace zelvane
