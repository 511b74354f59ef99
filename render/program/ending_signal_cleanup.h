#pragma once

namespace zelvane {

// Has every signal whose default action ends the program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGSEGV, the real-time ones,
// ...) remove the temporary files being written before the program dies of
// it as it would have: a shell reports 128 + its number, SIGQUIT still dumps
// core. A signal ignored or handled at start keeps that. Only SIGKILL, which
// cannot be caught, leaves a temporary file. The SIGPIPE of the program's own
// write to a closed pipe ends nothing: that write fails instead.
void removeTemporaryFilesOnSignals();

// The files a signal that ends the program removes. The path must stay
// valid until it is forgotten; a handful may be pending at once.
void removeOnEndingSignal(const char* path);
void forgetOnEndingSignal(const char* path);

} // namespace zelvane
