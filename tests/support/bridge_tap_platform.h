#pragma once

#include "editor/platform/forwarding_platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvane::test {

// What went over one view's bridge, decoded, and what the test's own script
// in its page reported. Outlives the view.
struct BridgeTap {
    // Every message the page sent through _WebviewGui_receive64.
    std::vector<std::vector<std::uint8_t>> fromPage;
    // Every message the plug-in sent through _WebviewGui_send64.
    std::vector<std::vector<std::uint8_t>> toPage;
    // Every text the page passed to _zelvaneTestReport.
    std::vector<std::string> reports;
    // The view while it lives.
    platform::WebViewKit* view = nullptr;

    // Whether the page sent the message "ready".
    bool pageSentReady() const;
    // Runs `script` in the page; false when the view is gone.
    bool evaluate(const std::string& script) const;
};

// A backend between the plug-in's own views and another backend (the
// built-in one) that taps every view's bridge and gives the page the function
// _zelvaneTestReport(text), through which a test's script reports back. Every
// other operation and window call passes through unchanged. Main thread;
// install it with usePlatform and keep it alive while its views live.
class BridgeTapPlatform final : public platform::ForwardingPlatform {
public:
    using ForwardingPlatform::ForwardingPlatform;

    std::unique_ptr<platform::WebViewKit> createWebView(platform::WebViewOptions options) override;

    // One tap per view made, in order.
    std::vector<std::shared_ptr<BridgeTap>> taps;
};

// Installs a BridgeTapPlatform over the built-in backend for as long as it
// lives. Declare it before anything that opens views.
struct BridgeTapScope {
    BridgeTapPlatform platform{platform::builtInPlatform()};

    BridgeTapScope() { platform::usePlatform(&platform); }
    ~BridgeTapScope() { platform::usePlatform(nullptr); }
    BridgeTapScope(const BridgeTapScope&) = delete;
    BridgeTapScope& operator=(const BridgeTapScope&) = delete;
};

} // namespace zelvane::test
