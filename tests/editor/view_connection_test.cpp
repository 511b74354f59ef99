// The socket between the plug-in and the editor's process: frames, their
// length checks on the plug-in's side, and the editor's process refusing a
// malformed frame of the plug-in's.
#if defined(__linux__)

#include "editor/platform/view_connection.h"
#include "editor/platform/view_frames.h"
#include "editor/platform/view_process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::platform {
namespace {

using frames::FrameReader;
using frames::FrameWriter;
using frames::Kind;
using Bytes = std::vector<std::uint8_t>;

Bytes lengthPrefix(std::uint32_t length) {
    return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

TEST(ViewFrames, FieldsComeBackAsWritten) {
    const Bytes frame = FrameWriter(Kind::call)
                            .text("_WebviewGui_receive64")
                            .u32(4)
                            .value(std::string("ZXhhbXBsZQ=="))
                            .value(2.5)
                            .value(true)
                            .value(std::monostate{})
                            .finish();
    ASSERT_GE(frame.size(), 5u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4),
              lengthPrefix(static_cast<std::uint32_t>(frame.size() - 4)));
    FrameReader reader(frame.data() + 4, frame.size() - 4);
    EXPECT_EQ(static_cast<Kind>(reader.u8()), Kind::call);
    EXPECT_EQ(reader.text(), "_WebviewGui_receive64");
    EXPECT_EQ(reader.u32(), 4u);
    EXPECT_EQ(reader.value(), ScriptValue(std::string("ZXhhbXBsZQ==")));
    EXPECT_EQ(reader.value(), ScriptValue(2.5));
    EXPECT_EQ(reader.value(), ScriptValue(true));
    EXPECT_EQ(reader.value(), ScriptValue(std::monostate{}));
    EXPECT_TRUE(reader.complete());
}

// A text longer than what is left, an unknown value tag, or bytes left over:
// the frame is not complete, and nothing is read past its end.
TEST(ViewFrames, ABodyThatLiesAboutItsFieldsIsIncomplete) {
    struct Case {
        Bytes body;
        void (*read)(FrameReader&);
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0x7F, 'a'}, [](FrameReader& reader) { EXPECT_EQ(reader.text(), ""); }},
        {{9}, [](FrameReader& reader) { reader.value(); }},
        {{0, 0, 0, 0, 0}, [](FrameReader& reader) { reader.u32(); }},
    };
    for (const Case& item : cases) {
        FrameReader reader(item.body.data(), item.body.size());
        item.read(reader);
        EXPECT_FALSE(reader.complete());
    }
}

// The editor's process tells the display's scale; the plug-in takes 1 to 8
// alone, from a body of exactly one count.
TEST(ViewFrames, AScaleIsTakenOnlyWithinItsRange) {
    struct Case {
        Bytes body;
        std::optional<int> scale;
    };
    const Case cases[] = {
        {{1, 0, 0, 0}, 1},
        {{2, 0, 0, 0}, 2},
        {{8, 0, 0, 0}, 8},
        {{0, 0, 0, 0}, std::nullopt},
        {{9, 0, 0, 0}, std::nullopt},
        {{0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
        {{2, 0, 0}, std::nullopt},
        {{2, 0, 0, 0, 0}, std::nullopt},
    };
    for (const Case& item : cases) {
        FrameReader reader(item.body.data(), item.body.size());
        EXPECT_EQ(frames::readScale(reader), item.scale) << item.body.size() << " " << int(item.body[0]);
    }
}

// The plug-in's end over one side of a socket pair; the test plays the
// editor's process on the other. No process to end.
struct Connection : ::testing::Test {
    Connection() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
        connection = std::make_unique<ViewConnection>(ViewProcess{.socket = ends[0], .pid = -1});
    }
    ~Connection() override {
        connection.reset();
        close(ends[1]);
    }
    void fromProcess(const Bytes& bytes) {
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int ends[2] = {-1, -1};
    std::unique_ptr<ViewConnection> connection;
};

TEST_F(Connection, WholeFramesArriveInOrderWhateverTheirPieces) {
    Bytes both = FrameWriter(Kind::ready).finish();
    const Bytes fetch = FrameWriter(Kind::fetch).text("/index.html").finish();
    both.insert(both.end(), fetch.begin(), fetch.end());
    fromProcess(Bytes(both.begin(), both.begin() + 7));
    EXPECT_EQ(connection->next(), Bytes{std::uint8_t(Kind::ready)});
    EXPECT_FALSE(connection->next().has_value());
    fromProcess(Bytes(both.begin() + 7, both.end()));
    EXPECT_EQ(connection->next(), Bytes(fetch.begin() + 4, fetch.end()));
    EXPECT_FALSE(connection->next().has_value());
    EXPECT_FALSE(connection->ended());
}

// Frames that came in one read are handed out one at a time, and until the
// last is taken the descriptor stays readable, though the socket is empty:
// whoever takes only some of them is called again for the rest.
TEST_F(Connection, FramesReadAtOnceKeepTheDescriptorReadableUntilTaken) {
    const auto readable = [this] {
        pollfd watch{.fd = connection->descriptor(), .events = POLLIN, .revents = 0};
        return poll(&watch, 1, 0) == 1;
    };
    Bytes many;
    for (std::uint32_t index = 0; index < 100; ++index) {
        const Bytes frame = FrameWriter(Kind::call).text("f").u32(0).finish();
        many.insert(many.end(), frame.begin(), frame.end());
    }
    fromProcess(many);
    for (int taken = 0; taken < 100; ++taken) {
        ASSERT_TRUE(readable()) << taken;
        ASSERT_TRUE(connection->next().has_value()) << taken;
    }
    EXPECT_FALSE(readable());
    EXPECT_FALSE(connection->next().has_value());
}

// A frame of no length or one above the limit ends the connection; the host
// reads no further. The editor's frames are held to a lower limit than the
// plug-in's: none of them needs to be large.
TEST(ViewConnectionRefusal, AMalformedFrameFromTheProcessEndsTheConnection) {
    for (const std::uint32_t length : {0u, ViewConnection::kLargestFrameIn + 1, 0xFFFFFFFFu}) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
        ViewConnection connection(ViewProcess{.socket = ends[0], .pid = -1});
        const int descriptor = connection.descriptor();
        EXPECT_GE(descriptor, 0);
        const Bytes prefix = lengthPrefix(length);
        ASSERT_EQ(write(ends[1], prefix.data(), prefix.size()), 4);
        EXPECT_FALSE(connection.next().has_value()) << length;
        EXPECT_TRUE(connection.ended()) << length;
        // The end stays readable for whoever watches the descriptor.
        pollfd watch{.fd = descriptor, .events = POLLIN, .revents = 0};
        EXPECT_EQ(poll(&watch, 1, 0), 1);
        close(ends[1]);
    }
}

TEST_F(Connection, TheProcessGoingAwayEndsTheConnection) {
    close(ends[1]);
    ends[1] = -1;
    connection->send(FrameWriter(Kind::show).finish());
    connection->next();
    EXPECT_TRUE(connection->ended());
}

// The descriptor turns readable for input, and for room once output waits.
TEST_F(Connection, TheDescriptorTellsWhenThereIsWork) {
    const auto readable = [this] {
        pollfd watch{.fd = connection->descriptor(), .events = POLLIN, .revents = 0};
        return poll(&watch, 1, 0) == 1;
    };
    EXPECT_FALSE(readable());
    fromProcess(FrameWriter(Kind::ready).finish());
    EXPECT_TRUE(readable());
    connection->next();
    EXPECT_FALSE(readable());
    // Fill the socket until it takes no more: the rest waits, and room is watched.
    const Bytes big = FrameWriter(Kind::evaluate).text(std::string(1 << 20, 'x')).finish();
    for (int frame = 0; frame < 3; ++frame) connection->send(big);
    EXPECT_FALSE(connection->ended());
    EXPECT_FALSE(readable());
    char drain[1 << 16];
    while (read(ends[1], drain, sizeof drain) > 0) {
    }
    EXPECT_TRUE(readable());
}

// The editor's program, started as the plug-in starts it, ends at once on a
// frame that breaks the rules: its end of the socket closes.
TEST(ViewProcessRefusal, TheEditorsProcessEndsAtAMalformedFrame) {
    std::optional<ViewProcess> process = startViewProcess();
    ASSERT_TRUE(process.has_value());
    const Bytes zeroLength = lengthPrefix(0);
    ASSERT_EQ(write(process->socket, zeroLength.data(), zeroLength.size()), 4);
    pollfd watch{.fd = process->socket, .events = POLLIN, .revents = 0};
    ASSERT_EQ(poll(&watch, 1, 30000), 1) << "the process never ended";
    char byte = 0;
    EXPECT_EQ(read(process->socket, &byte, 1), 0);
    endViewProcess(*process);
}

} // namespace
} // namespace zelvane::platform

#endif
