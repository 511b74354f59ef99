#if defined(__linux__)

#include "editor/platform/view_connection.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zelvane::platform {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Output already written is dropped from the buffer's front once it is this
// large, so a process that reads slowly cannot make it grow without end.
constexpr std::size_t kWrittenKept = 256 * 1024;

} // namespace

ViewConnection::ViewConnection(ViewProcess started) : process(started) {
    // One descriptor a host can watch for both directions: the socket
    // behind it is watched for input always, for room only while output waits.
    poller = epoll_create1(EPOLL_CLOEXEC);
    workSignal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event input{.events = EPOLLIN, .data = {.fd = process.socket}};
    epoll_event work{.events = EPOLLIN, .data = {.fd = workSignal}};
    if (poller < 0 || workSignal < 0 || epoll_ctl(poller, EPOLL_CTL_ADD, process.socket, &input) != 0 ||
        epoll_ctl(poller, EPOLL_CTL_ADD, workSignal, &work) != 0) {
        end();
    }
}

ViewConnection::~ViewConnection() {
    end();
    if (poller >= 0) close(poller);
    if (workSignal >= 0) close(workSignal);
}

void ViewConnection::end() noexcept {
    if (ended()) return;
    if (poller >= 0) epoll_ctl(poller, EPOLL_CTL_DEL, process.socket, nullptr);
    endViewProcess(process);
    signalWork(true);
    output.clear();
    output.shrink_to_fit();
    written = 0;
}

void ViewConnection::signalWork(bool work) noexcept {
    if (workSignal < 0 || work == workSignalled) return;
    if (work) {
        const std::uint64_t one = 1;
        while (write(workSignal, &one, sizeof one) < 0 && errno == EINTR) {
        }
    } else {
        std::uint64_t count = 0;
        while (read(workSignal, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
    workSignalled = work;
}

void ViewConnection::watchWrites(bool watch) {
    if (watch == writesWatched || ended()) return;
    const std::uint32_t events = watch ? std::uint32_t{EPOLLIN} | EPOLLOUT : std::uint32_t{EPOLLIN};
    epoll_event event{.events = events, .data = {.fd = process.socket}};
    epoll_ctl(poller, EPOLL_CTL_MOD, process.socket, &event);
    writesWatched = watch;
}

void ViewConnection::send(std::vector<std::uint8_t> frame) {
    if (ended() || frame.empty()) return;
    const std::size_t unread = output.size() - written;
    if (unread > 0 && unread + frame.size() > kMaxUnread) {
        end();
        return;
    }
    if (written == output.size()) {
        output = std::move(frame);
        written = 0;
    } else {
        output.insert(output.end(), frame.begin(), frame.end());
    }
    flush();
}

void ViewConnection::flush() {
    while (!ended() && written < output.size()) {
        const ssize_t wrote = ::send(process.socket, output.data() + written, output.size() - written,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (wrote <= 0) {
            end();
            return;
        }
        written += static_cast<std::size_t>(wrote);
    }
    if (written == output.size() || written > kWrittenKept) {
        output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(written));
        written = 0;
    }
    watchWrites(!output.empty());
}

std::optional<std::vector<std::uint8_t>> ViewConnection::next() {
    flush();
    std::uint8_t chunk[kReadChunk];
    std::size_t taken = 0;
    while (!ended() && !collector.ready() && taken < kReadBudget) {
        const ssize_t got = recv(process.socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {
            end();
            break;
        }
        taken += static_cast<std::size_t>(got);
        collector.add(chunk, static_cast<std::size_t>(got));
    }
    std::optional<std::vector<std::uint8_t>> body = collector.next();
    if (collector.broken) {
        end();
        return std::nullopt;
    }
    signalWork(ended() || collector.ready());
    return body;
}

} // namespace zelvane::platform

#endif
