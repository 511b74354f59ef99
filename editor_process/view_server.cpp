/*
 * Serves one web view over the plug-in's socket. Bytes read from it go into `collector`, which
 * cuts them into frames. `open()` must come first: it reads the opening frame and creates the view
 * that `handle()` later relies on. After that, `onReadable()` and `handleWaiting()` pass each
 * frame to the view or the platform. `fetch()` blocks on the socket for its answer and sets every
 * other frame aside in `waiting`, which `onFramesWaiting` brings back through `handleWaiting()`. A
 * short or unknown frame, or a failed read or write, stops the server.
 */
#include "editor_process/view_server.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace zelvane::platform {

namespace {

using frames::FrameReader;
using frames::FrameWriter;
using frames::Kind;
using frames::kMaxArguments;

// What one read takes from the socket.
constexpr std::size_t kReadChunk = 64 * 1024;

// The single window the plug-in's window calls name: this process has one
// view, so the plug-in never needs its real handle.
WindowHandle xWindowHandle(std::uint64_t window) {
    // Goes through uintptr_t so the 64-bit number from the frame becomes a pointer-sized handle.
    return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(window));
}

} // namespace

ViewServer::ViewServer(int ownSocket, Platform& viewPlatform) : socket(ownSocket), platform(viewPlatform) {}

ViewServer::~ViewServer() = default;

// Returns true when a chunk was added and the collector is still sound, or when a non-blocking
// read found nothing. It returns false when the peer closed (0), on any other error, or when the
// collector broke.
bool ViewServer::readSome(bool block) {
    std::uint8_t chunk[kReadChunk];
    ssize_t got = 0;
    do {
        got = recv(socket, chunk, sizeof chunk, block ? 0 : MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // Only a non-blocking read gets EAGAIN: no data yet is not a failure.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    collector.add(chunk, static_cast<std::size_t>(got));
    return !collector.broken;
}

// Loops over partial writes. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A zero or
// failed write stops the server, and once `live` is false any later send does nothing.
void ViewServer::send(std::vector<std::uint8_t> frame) {
    if (frame.empty()) return;
    std::size_t sent = 0;
    while (live && sent < frame.size()) {
        const ssize_t wrote = ::send(socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            stop();
            return;
        }
        sent += static_cast<std::size_t>(wrote);
    }
}

// Blocks until a whole frame arrives. It must be `open`: origin text, a developer-tools byte, then
// user-agent text, with nothing left over.
bool ViewServer::open() {
    while (true) {
        if (std::optional<std::vector<std::uint8_t>> body = collector.next()) {
            FrameReader reader(body->data(), body->size());
            if (static_cast<Kind>(reader.u8()) != Kind::open) return false;
            WebViewOptions options;
            options.origin = reader.text();
            options.developerTools = reader.u8() != 0;
            options.userAgent = reader.text();
            if (!reader.complete()) return false;
            options.fetch = [this](const std::string& path) { return fetch(path); };
            options.scaleChanged = [this](int scale) {
                send(FrameWriter(Kind::scale).u32(static_cast<std::uint32_t>(scale)).finish());
            };
            // The plug-in may send its scripts and the page's address at once:
            // they wait in the socket while GTK and WebKit start, so its
            // answer costs the opening no time.
            send(FrameWriter(Kind::ready).finish());
            // `live` is checked after this because the `ready` send above may have failed.
            view = platform.createWebView(std::move(options));
            return view != nullptr && live;
        }
        if (collector.broken || !readSome(true)) return false;
    }
}

bool ViewServer::onReadable() {
    if (!live || !readSome(false)) {
        stop();
        return false;
    }
    return handleWaiting();
}

// Frames set aside by `fetch()` were read before those still in the collector, so they go first to
// keep arrival order.
bool ViewServer::handleWaiting() {
    while (live && !waiting.empty()) {
        std::vector<std::uint8_t> body = std::move(waiting.front());
        waiting.pop_front();
        if (!handle(body)) stop();
    }
    while (live) {
        std::optional<std::vector<std::uint8_t>> body = collector.next();
        if (!body) break;
        if (!handle(*body)) stop();
    }
    if (collector.broken) stop();
    return live;
}

// Requires a view from a successful `open()`. Each case reads its arguments and acts only if
// `complete()` shows the frame was neither short nor had bytes left over.
bool ViewServer::handle(const std::vector<std::uint8_t>& body) {
    FrameReader reader(body.data(), body.size());
    const auto kind = static_cast<Kind>(reader.u8());
    const WindowHandle window = view->windowHandle();
    switch (kind) {
    case Kind::addInitScript: {
        const std::string script = reader.text();
        // The comma runs the call only for a complete frame, then yields true.
        return reader.complete() && (view->addInitScript(script), true);
    }
    case Kind::bind: {
        const std::string name = reader.text();
        if (!reader.complete()) return false;
        // `name` is captured by value, so the callback can keep it after this frame is gone.
        view->bind(name, [this, name](const std::vector<ScriptValue>& arguments) {
            call(name, arguments);
            // The bridge never waits on the page's promise: it settles at once.
            return ScriptReply{.value = true, .error = {}};
        });
        return true;
    }
    case Kind::navigate: {
        const std::string address = reader.text();
        return reader.complete() && (view->navigate(address), true);
    }
    case Kind::evaluate: {
        const std::string script = reader.text();
        return reader.complete() && (view->evaluateScript(script), true);
    }
    case Kind::setParent: {
        const std::uint64_t parent = reader.u64();
        if (!reader.complete()) return false;
        platform.setParent(window, xWindowHandle(parent));
        return true;
    }
    case Kind::show:
        if (!reader.complete()) return false;
        platform.showWindow(window);
        return true;
    case Kind::move: {
        const std::int32_t x = reader.i32();
        const std::int32_t y = reader.i32();
        const std::int32_t width = reader.i32();
        const std::int32_t height = reader.i32();
        if (!reader.complete()) return false;
        platform.moveWindow(window, x, y, width, height, true);
        return true;
    }
    default:
        // A second open, an answer nobody asked for, or no kind at all.
        return false;
    }
}

// Sends the request and then reads with blocking until a `resource` frame comes. For example, a
// `navigate` that arrives first is queued and handled later. Returns nullopt when the resource is
// not found, the answer is malformed, or the server stopped.
std::optional<WebResource> ViewServer::fetch(const std::string& path) {
    send(FrameWriter(Kind::fetch).text(path).finish());
    while (live) {
        std::optional<std::vector<std::uint8_t>> body = collector.next();
        if (!body) {
            if (collector.broken || !readSome(true)) stop();
            continue;
        }
        FrameReader reader(body->data(), body->size());
        if (static_cast<Kind>(reader.u8()) != Kind::resource) {
            wait(std::move(*body));
            continue;
        }
        const bool found = reader.u8() != 0;
        WebResource resource;
        resource.mimeType = reader.text();
        resource.bytes = reader.bytes();
        // The MIME type and bytes are read even for a not-found answer, so `complete()` checks the
        // whole frame.
        if (!reader.complete()) {
            stop();
            break;
        }
        // Frames read together with the answer wait too: the socket may
        // hold nothing more that would bring the loop back for them.
        while (std::optional<std::vector<std::uint8_t>> next = collector.next()) wait(std::move(*next));
        if (!found) return std::nullopt;
        return resource;
    }
    return std::nullopt;
}

// Calls `onFramesWaiting` only when the queue goes from empty to non-empty, so one idle callback
// drains a whole batch.
void ViewServer::wait(std::vector<std::uint8_t> body) {
    const bool first = waiting.empty();
    waiting.push_back(std::move(body));
    if (first && onFramesWaiting) onFramesWaiting();
}

void ViewServer::call(const std::string& name, const std::vector<ScriptValue>& arguments) {
    FrameWriter frame(Kind::call);
    frame.text(name);
    // Arguments past kMaxArguments are dropped, and the count written is the number actually sent.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(arguments.size(), kMaxArguments));
    frame.u32(count);
    for (std::uint32_t index = 0; index < count; ++index) frame.value(arguments[index]);
    send(frame.finish());
}

} // namespace zelvane::platform
