#include "tests/support/bridge_tap_platform.h"

#include "editor/base64.h"

#include <algorithm>
#include <utility>

namespace zelvane::test {

namespace {

using platform::BoundFunction;
using platform::ScriptReply;
using platform::ScriptValue;
using platform::WebViewKit;

constexpr std::string_view kSendPrefix = "_WebviewGui_send64(\"";
constexpr std::string_view kSendSuffix = "\");";

std::vector<std::uint8_t> decoded(std::string_view base64) {
    std::vector<std::uint8_t> bytes;
    decodeBase64(std::string(base64), bytes);
    return bytes;
}

// The inner backend's view, seen through the tap; owns it.
class TappedView final : public platform::ForwardingWebView {
public:
    TappedView(std::unique_ptr<WebViewKit> owned, std::shared_ptr<BridgeTap> tap)
        : ForwardingWebView(*owned), owned_(std::move(owned)), tap_(std::move(tap)) {
        tap_->view = this;
    }
    ~TappedView() override { tap_->view = nullptr; }

    bool bind(const std::string& name, BoundFunction function) override {
        if (name != "_WebviewGui_receive64") return inner.bind(name, std::move(function));
        return inner.bind(
            name, [tap = tap_, function = std::move(function)](const std::vector<ScriptValue>& arguments) {
                if (arguments.size() == 1) {
                    if (const auto* text = std::get_if<std::string>(&arguments[0]))
                        tap->fromPage.push_back(decoded(*text));
                }
                return function(arguments);
            });
    }
    bool evaluateScript(const std::string& script) override {
        if (script.starts_with(kSendPrefix) && script.ends_with(kSendSuffix)) {
            tap_->toPage.push_back(decoded(std::string_view(script).substr(
                kSendPrefix.size(), script.size() - kSendPrefix.size() - kSendSuffix.size())));
        }
        return inner.evaluateScript(script);
    }

private:
    std::unique_ptr<WebViewKit> owned_;
    std::shared_ptr<BridgeTap> tap_;
};

} // namespace

bool BridgeTap::pageSentReady() const {
    const std::vector<std::uint8_t> ready{0x65, 'r', 'e', 'a', 'd', 'y'};
    return std::find(fromPage.begin(), fromPage.end(), ready) != fromPage.end();
}

bool BridgeTap::evaluate(const std::string& script) const {
    return view != nullptr && view->evaluateScript(script);
}

std::unique_ptr<WebViewKit> BridgeTapPlatform::createWebView(platform::WebViewOptions options) {
    auto tap = std::make_shared<BridgeTap>();
    // The plug-in's ready sees the tapped view, so its bind and its sends
    // pass the tap; the report function is bound first.
    options.ready = [tap, ready = std::move(options.ready)](WebViewKit&) {
        if (tap->view == nullptr) return;
        tap->view->bind("_zelvaneTestReport", [tap](const std::vector<ScriptValue>& arguments) {
            if (arguments.size() == 1) {
                if (const auto* text = std::get_if<std::string>(&arguments[0])) tap->reports.push_back(*text);
            }
            return ScriptReply{.value = true, .error = {}};
        });
        if (ready) ready(*tap->view);
    };
    std::unique_ptr<WebViewKit> view = inner.createWebView(std::move(options));
    if (!view) return nullptr;
    taps.push_back(tap);
    return std::make_unique<TappedView>(std::move(view), tap);
}

} // namespace zelvane::test
