#pragma once

#include "editor/platform/web_view_kit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane::platform::frames {

// What crosses the socket between the plug-in and the editor's own process:
// frames of a 32-bit little-endian length, then that many bytes, the first
// of which names the frame's kind. Each side checks every length it reads;
// a frame that breaks the rules ends the conversation.

// The largest frame either side accepts: a page resource with room to spare
// (the largest is about 32 KB).
inline constexpr std::uint32_t kMaxFrame = 16u << 20;

// The arguments of one page call carried at most; the bridge passes one.
inline constexpr std::uint32_t kMaxArguments = 64;

// The largest display scale either side takes: GTK scales by whole factors,
// and screens run at 1 to 3.
inline constexpr int kMaxScale = 8;

// `scale` brought within what frames carry: 1 to kMaxScale.
constexpr int clampScale(long long scale) {
    return static_cast<int>(std::clamp<long long>(scale, 1, kMaxScale));
}

enum class Kind : std::uint8_t {
    // Plug-in to editor process.
    open = 1,      // origin, developer tools, user agent
    addInitScript, // script
    bind,          // name
    navigate,      // address
    evaluate,      // script
    setParent,     // X11 window, 0 for none
    show,          //
    move,          // x, y, width, height, in device pixels
    resource,      // found, MIME type, bytes: the answer to the last fetch
    // Editor process to plug-in.
    ready = 64, // the plug-in may send its frames for the view
    fetch,      // path
    call,       // name, arguments
    scale,      // the display's scale: device pixels per CSS pixel, 1 to kMaxScale
};

// One frame under construction; `bytes` holds its length prefix once finished.
class FrameWriter {
public:
    explicit FrameWriter(Kind kind);

    FrameWriter& u8(std::uint8_t value);
    FrameWriter& u32(std::uint32_t value);
    FrameWriter& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
    FrameWriter& u64(std::uint64_t value);
    FrameWriter& f64(double value);
    FrameWriter& text(std::string_view value);
    FrameWriter& bytes(const std::uint8_t* data, std::size_t size);
    FrameWriter& value(const ScriptValue& value);

    // The finished frame, moved out; empty when it outgrew kMaxFrame.
    std::vector<std::uint8_t> finish();

private:
    std::vector<std::uint8_t> frame;
};

// Reads the fields of one frame's body in order. A read past the end, or a
// text or count longer than what is left, fails and fails every read after
// it; `ok` tells.
class FrameReader {
public:
    FrameReader(const std::uint8_t* data, std::size_t size) : at(data), end(data + size) {}

    std::uint8_t u8();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    double f64();
    std::string text();
    std::vector<std::uint8_t> bytes();
    ScriptValue value();
    // Whether every read succeeded and nothing is left over.
    bool complete() const { return ok && at == end; }

    bool ok = true;

private:
    bool take(std::size_t count);

    const std::uint8_t* at;
    const std::uint8_t* end;
};

// The scale a scale frame's body carries, after its kind; none when the body
// is malformed or the scale out of 1 to kMaxScale.
std::optional<int> readScale(FrameReader& reader);

// Collects bytes as they arrive from a socket and hands out whole frames.
class FrameCollector {
public:
    // Frames longer than `largest` (at most kMaxFrame) are refused.
    explicit FrameCollector(std::uint32_t largest = kMaxFrame) : largestFrame(largest) {}

    // The bytes read so far are added.
    void add(const std::uint8_t* data, std::size_t size);
    // The next whole frame's body (its kind first); none while it is still
    // incomplete. `broken` is set, and stays set, for a length of zero or
    // above the largest.
    std::optional<std::vector<std::uint8_t>> next();
    // Whether next has something to hand out, or a malformed length to find.
    bool ready() const;

    bool broken = false;

private:
    std::uint32_t largestFrame;
    std::vector<std::uint8_t> pending;
    std::size_t start = 0;
};

} // namespace zelvane::platform::frames
