// The editor process's end of the socket, on the recording backend in place
// of GTK: the frames the plug-in sends reach the view without waiting for
// more input, however they were read.
#include "editor/platform/recording_platform.h"
#include "editor/platform/view_frames.h"
#include "editor_process/view_server.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::platform {
namespace {

using frames::FrameWriter;
using frames::Kind;
using Bytes = std::vector<std::uint8_t>;

// A server on one end of a socket pair, the test as the plug-in on the
// other, and the editor's loop as main.cpp runs it: idle callbacks for
// waiting frames, the socket watched for input.
struct ServerRig {
    ServerRig() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        toServer(FrameWriter(Kind::open).text("zelvane://localhost").u8(0).text("").finish());
        server = std::make_unique<ViewServer>(ends[1], platform);
        EXPECT_TRUE(server->open());
        server->onFramesWaiting = [this] { ++idleCallbacks; };
        server->onFramesWaiting();
        runUntilIdle();
    }
    ~ServerRig() {
        server.reset();
        close(ends[0]);
        close(ends[1]);
    }
    ServerRig(const ServerRig&) = delete;
    ServerRig& operator=(const ServerRig&) = delete;

    void toServer(const Bytes& bytes) const {
        ASSERT_EQ(write(ends[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Runs the loop until it has nothing to do: no idle callback due and
    // nothing to read. No input arrives meanwhile.
    void runUntilIdle() {
        while (server->running()) {
            if (idleCallbacks > 0) {
                --idleCallbacks;
                server->handleWaiting();
                continue;
            }
            pollfd watch{.fd = ends[1], .events = POLLIN, .revents = 0};
            if (poll(&watch, 1, 0) != 1) return;
            server->onReadable();
        }
    }

    int ends[2] = {-1, -1};
    RecordingPlatform platform;
    std::unique_ptr<ViewServer> server;
    int idleCallbacks = 0;
};

Bytes joined(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& frame : frames) all.insert(all.end(), frame.begin(), frame.end());
    return all;
}

// The plug-in's answer to a fetch and its next frames come out of one read:
// the fetch returns the resource, and the frames with it are still handled,
// after any that came before it.
TEST(ViewServer, FramesReadWithAResourceAreHandledWithoutFurtherInput) {
    const Bytes resource = FrameWriter(Kind::resource).u8(1).text("text/html").bytes(nullptr, 0).finish();
    const auto lastCall = [](const RecordingPlatform& platform, WindowCall::Kind kind) {
        return !platform.windowCalls.empty() && platform.windowCalls.back().kind == kind;
    };
    struct Case {
        const char* name;
        Bytes frames;
        std::function<bool(const RecordingPlatform&)> handled;
    };
    const Case cases[] = {
        {"evaluate", joined({resource, FrameWriter(Kind::evaluate).text("update()").finish()}),
         [](const RecordingPlatform& platform) {
             return platform.lastView()->evaluations == std::vector<std::string>{"update()"};
         }},
        {"move", joined({resource, FrameWriter(Kind::move).i32(0).i32(0).i32(640).i32(480).finish()}),
         [&](const RecordingPlatform& platform) { return lastCall(platform, WindowCall::Kind::move); }},
        {"show", joined({resource, FrameWriter(Kind::show).finish()}),
         [&](const RecordingPlatform& platform) { return lastCall(platform, WindowCall::Kind::show); }},
        {"before and after",
         joined({FrameWriter(Kind::evaluate).text("first()").finish(), resource,
                 FrameWriter(Kind::evaluate).text("second()").finish()}),
         [](const RecordingPlatform& platform) {
             return platform.lastView()->evaluations == std::vector<std::string>{"first()", "second()"};
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ServerRig rig;
        rig.toServer(item.frames);
        const std::optional<WebResource> answer = rig.platform.lastView()->fetch("/index.html");
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->mimeType, "text/html");
        rig.runUntilIdle();
        EXPECT_TRUE(item.handled(rig.platform));
        EXPECT_TRUE(rig.server->running());
    }
}

// Each display scale the view learns reaches the plug-in in a frame of its
// own, after the plug-in heard it may go on.
TEST(ViewServer, TheViewsDisplayScaleGoesToThePlugin) {
    ServerRig rig;
    ASSERT_TRUE(rig.platform.lastView()->tellScale(2));
    ASSERT_TRUE(rig.platform.lastView()->tellScale(1));
    frames::FrameCollector collector;
    std::uint8_t chunk[256];
    const ssize_t got = recv(rig.ends[0], chunk, sizeof chunk, MSG_DONTWAIT);
    ASSERT_GT(got, 0);
    collector.add(chunk, static_cast<std::size_t>(got));
    std::vector<std::string> heard;
    while (std::optional<Bytes> body = collector.next()) {
        frames::FrameReader reader(body->data(), body->size());
        const auto kind = static_cast<Kind>(reader.u8());
        if (kind == Kind::ready) heard.push_back("ready");
        if (kind == Kind::scale)
            heard.push_back("scale " + std::to_string(frames::readScale(reader).value_or(0)));
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"ready", "scale 2", "scale 1"}));
}

} // namespace
} // namespace zelvane::platform
