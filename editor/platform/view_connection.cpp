/*
 * Joins one editor process's socket and an eventfd under a single epoll descriptor that a host's
 * loop can watch. send queues frames and flush writes as much as the socket takes without
 * blocking. next flushes, then reads at most kReadBudget bytes into the collector and hands out
 * one frame. Any fault calls end, which kills the process and keeps the eventfd readable until
 * endSeen, so the watcher learns of the end. While the connection lives, the eventfd is readable
 * exactly while a whole frame already read is waiting.
 */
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

} // namespace

ViewConnection::ViewConnection(ViewProcess started) : process(started) {
    // One descriptor a host can watch for both directions: the socket
    // behind it is watched for input always, for room only while output waits.
    poller = epoll_create1(EPOLL_CLOEXEC);
    // Non-blocking, so the single read or write in signalWork never stalls the main thread.
    workSignal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event input{.events = EPOLLIN, .data = {.fd = process.socket}};
    epoll_event work{.events = EPOLLIN, .data = {.fd = workSignal}};
    if (poller < 0 || workSignal < 0 || epoll_ctl(poller, EPOLL_CTL_ADD, process.socket, &input) != 0 ||
        epoll_ctl(poller, EPOLL_CTL_ADD, workSignal, &work) != 0) {
        // A setup that failed ends at once; when the eventfd exists it is left readable, so a
        // watcher still sees the end.
        end();
    }
}

ViewConnection::~ViewConnection() {
    // end runs first, because it needs the poller to drop the socket and the eventfd to signal the
    // end.
    end();
    if (poller >= 0) close(poller);
    if (workSignal >= 0) close(workSignal);
}

void ViewConnection::end() noexcept {
    if (ended()) return;
    // The socket must leave the poller before endViewProcess closes it and sets it to -1.
    if (poller >= 0) epoll_ctl(poller, EPOLL_CTL_DEL, process.socket, nullptr);
    endViewProcess(process);
    // Stays readable until endSeen, even after the socket is gone from the poller.
    signalWork(true);
    output.clear();
    frontWritten = 0;
    unread = 0;
}

void ViewConnection::endSeen() noexcept {
    if (!ended()) return;
    endKnown = true;
    signalWork(false);
}

void ViewConnection::signalWork(bool work) noexcept {
    // Only a change acts: one write makes the counter nonzero and one read zeroes it, so
    // readability follows workSignalled exactly.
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
    // Room for output is watched only while output waits; otherwise a socket that is always
    // writable would wake the host constantly.
    const std::uint32_t events = watch ? std::uint32_t{EPOLLIN} | EPOLLOUT : std::uint32_t{EPOLLIN};
    epoll_event event{.events = events, .data = {.fd = process.socket}};
    epoll_ctl(poller, EPOLL_CTL_MOD, process.socket, &event);
    writesWatched = watch;
}

void ViewConnection::send(std::vector<std::uint8_t> frame) {
    if (ended() || frame.empty()) return;
    // A frame is let in whatever its size when nothing is outstanding. For example, with 3 MiB
    // unread, a 2 MiB frame makes 5 MiB, above 4 MiB, so the process counts as hung.
    if (unread > 0 && unread + frame.size() > kMaxUnread) {
        end();
        return;
    }
    unread += frame.size();
    output.push_back(std::move(frame));
    flush();
}

void ViewConnection::flush() {
    while (!ended() && !output.empty()) {
        const std::vector<std::uint8_t>& front = output.front();
        const ssize_t wrote = ::send(process.socket, front.data() + frontWritten, front.size() - frontWritten,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A write of zero bytes, or any other error, ends the connection.
        if (wrote <= 0) {
            end();
            return;
        }
        frontWritten += static_cast<std::size_t>(wrote);
        // unread counts the bytes not yet written, so it falls with each partial write too.
        unread -= static_cast<std::size_t>(wrote);
        if (frontWritten == front.size()) {
            output.pop_front();
            frontWritten = 0;
        }
    }
    watchWrites(!output.empty());
}

std::optional<std::vector<std::uint8_t>> ViewConnection::next() {
    flush();
    std::uint8_t chunk[kReadChunk];
    std::size_t taken = 0;
    // Reading stops once a whole frame is collected. The budget may be overrun by less than one
    // chunk.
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
    // Otherwise readiness of the socket itself already covers bytes not yet read.
    signalWork(ended() ? !endKnown : collector.ready());
    return body;
}

} // namespace zelvane::platform

#endif
