#pragma once

#include "editor/platform/recording_platform.h"

namespace zelvane::test {

// A RecordingPlatform in place of the built-in backend for as long as this
// object lives. Declare it before anything that opens views, so the views go
// first.
struct RecordingPlatformScope {
    platform::RecordingPlatform platform;

    RecordingPlatformScope() { platform::usePlatform(&platform); }
    ~RecordingPlatformScope() { platform::usePlatform(nullptr); }
    RecordingPlatformScope(const RecordingPlatformScope&) = delete;
    RecordingPlatformScope& operator=(const RecordingPlatformScope&) = delete;
};

} // namespace zelvane::test
