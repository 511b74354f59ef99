#include "editor/platform/platform.h"

#include <atomic>

namespace zelvane::platform {

namespace {

std::atomic<Platform*> replacement{nullptr};

} // namespace

Platform& currentPlatform() {
    Platform* platform = replacement.load();
    return platform != nullptr ? *platform : builtInPlatform();
}

void usePlatform(Platform* platform) { replacement.store(platform); }

} // namespace zelvane::platform
