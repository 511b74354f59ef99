#include "render/program/sound_files/replayed_stream.h"

#include "render/render_error.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace zelvane {

namespace {

// The pipe's buffer, where the system grants it (the most an unprivileged
// process may ask for by default): fewer turns between the two threads.
constexpr int kPipeBytes = 1 << 20;
// Bytes moved by one splice: the whole buffer.
constexpr std::size_t kSpliceBytes = kPipeBytes;

// Waits for `events` on `descriptor` or for the pipe's reading end to close,
// which poll tells as an error on its writing end; false for the latter.
bool waitFor(int descriptor, short events, int writeEnd) {
    for (;;) {
        pollfd watched[2] = {{.fd = descriptor, .events = events, .revents = 0},
                             {.fd = writeEnd, .events = 0, .revents = 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if ((watched[1].revents & (POLLERR | POLLNVAL)) != 0) return false;
        if (watched[0].revents != 0) return true;
    }
}

} // namespace

ReplayedStream::ReplayedStream(int input, bool closesInput, std::vector<unsigned char> start)
    : input_(input), closesInput_(closesInput), start_(std::move(start)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        if (closesInput_) close(input_);
        throw RenderError(RenderFailure::Input, std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // The feeder never waits inside a call, and takes no signal: a write to
    // the closed reading end fails with EPIPE rather than raising SIGPIPE,
    // and every signal from outside reaches the program's own thread.
    fcntl(writeEnd_, F_SETFL, fcntl(writeEnd_, F_GETFL) | O_NONBLOCK);
    fcntl(writeEnd_, F_SETPIPE_SZ, kPipeBytes);
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        feeder_ = std::thread([this] { feed(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        close(readEnd_);
        close(writeEnd_);
        if (closesInput_) close(input_);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ReplayedStream::~ReplayedStream() {
    close(readEnd_);
    feeder_.join();
    if (closesInput_) close(input_);
}

bool ReplayedStream::writeAll(const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = write(writeEnd_, bytes, count);
        if (done > 0) {
            bytes += done;
            count -= static_cast<std::size_t>(done);
        } else if (errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (!waitFor(writeEnd_, POLLOUT, writeEnd_)) {
            return false;
        }
    }
    return true;
}

void ReplayedStream::feed() {
    // A splice that finds no room waits for room, then for the stream.
    bool waitingForRoom = false;
    if (writeAll(start_.data(), start_.size())) {
        for (;;) {
            const bool ready =
                waitingForRoom ? waitFor(writeEnd_, POLLOUT, writeEnd_) : waitFor(input_, POLLIN, writeEnd_);
            if (!ready) break;
            const ssize_t moved =
                splice(input_, nullptr, writeEnd_, nullptr, kSpliceBytes, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (moved == 0) {
                reachedEnd_.store(true);
                break;
            }
            if (moved > 0) {
                passed_.fetch_add(static_cast<std::uint64_t>(moved));
                waitingForRoom = false;
            } else if (errno == EAGAIN) {
                waitingForRoom = !waitingForRoom;
            } else if (errno != EINTR) {
                // EPIPE: the reading end has closed; anything else ends the
                // stream early, which the reader is told of.
                if (errno != EPIPE) failure_.store(errno);
                break;
            }
        }
    }
    close(writeEnd_);
}

} // namespace zelvane
