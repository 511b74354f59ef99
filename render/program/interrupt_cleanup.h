#pragma once

namespace zelvane {

// Has SIGINT, SIGTERM and SIGHUP remove the temporary files being written
// before the program dies of the signal as it would have (a shell reports
// 128 + its number). Only SIGKILL, which cannot be caught, leaves one.
void removeTemporaryFilesOnInterrupt();

// The files an interrupt removes. The path must stay valid until it is
// forgotten; a handful may be pending at once.
void removeOnInterrupt(const char* path);
void forgetOnInterrupt(const char* path);

} // namespace zelvane
