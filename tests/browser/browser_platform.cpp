#include "tests/browser/browser_platform.h"

#include "tests/browser/base64.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

namespace zelvane::test {

// One view: the options the kit was given and the page functions bound to
// it. Leaves the platform's list when destroyed, so later requests for it
// find nothing.
class BrowserPlatform::View final : public platform::WebViewKit {
public:
    View(BrowserPlatform& platform, int id, platform::WebViewOptions options)
        : platform_(platform), id_(id), options_(std::move(options)) {
        platform_.live_[id_] = this;
    }
    ~View() override {
        platform_.live_.erase(id_);
        platform_.emit("viewClosed", id_);
    }

    bool addInitScript(const std::string& script) override {
        platform_.emit("initScript", id_, "script", script);
        return true;
    }
    bool bind(const std::string& name, platform::BoundFunction function) override {
        bindings_[name] = std::move(function);
        platform_.emit("bind", id_, "name", name);
        return true;
    }
    bool navigate(const std::string& address) override {
        platform_.emit("navigate", id_, "address", address);
        return true;
    }
    bool evaluateScript(const std::string& script) override {
        platform_.emit("evaluate", id_, "script", script);
        return true;
    }
    // Distinct per view and never dereferenced: no window call reaches a window.
    platform::WindowHandle windowHandle() const override {
        return reinterpret_cast<platform::WindowHandle>(static_cast<std::uintptr_t>(0x10000 + id_));
    }

    // Each takes a copy of the callback it runs, since running it may destroy this view.
    std::optional<platform::WebResource> fetch(const std::string& path) const {
        const auto fetch = options_.fetch;
        return fetch ? fetch(path) : std::nullopt;
    }
    bool fireReady() {
        if (readyFired_ || !options_.ready) return false;
        readyFired_ = true;
        const auto ready = options_.ready;
        ready(*this);
        return true;
    }
    std::optional<platform::ScriptReply> call(const std::string& name,
                                              const std::vector<platform::ScriptValue>& arguments) const {
        const auto found = bindings_.find(name);
        if (found == bindings_.end()) return std::nullopt;
        const platform::BoundFunction function = found->second;
        return function(arguments);
    }

private:
    BrowserPlatform& platform_;
    const int id_;
    const platform::WebViewOptions options_;
    std::map<std::string, platform::BoundFunction> bindings_;
    bool readyFired_ = false;
};

namespace {

// One page argument as the test writes it; nullopt for a word of no known form.
std::optional<platform::ScriptValue> argumentOf(const std::string& word) {
    if (word == "null") return platform::ScriptValue{};
    if (word == "true") return platform::ScriptValue{true};
    if (word == "false") return platform::ScriptValue{false};
    if (word.starts_with("n:")) {
        double number = 0.0;
        const char* first = word.data() + 2;
        const char* last = word.data() + word.size();
        const auto result = std::from_chars(first, last, number);
        if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
        return platform::ScriptValue{number};
    }
    if (word.starts_with("s:")) {
        const auto bytes = base64Decode(std::string_view(word).substr(2));
        if (!bytes) return std::nullopt;
        return platform::ScriptValue{std::string(bytes->begin(), bytes->end())};
    }
    return std::nullopt;
}

std::string jsonOf(const platform::ScriptValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (const double* number = std::get_if<double>(&value)) return JsonLine::number(*number);
    if (const std::string* text = std::get_if<std::string>(&value)) return JsonLine::quoted(*text);
    return "null";
}

} // namespace

BrowserPlatform::BrowserPlatform(WriteLine writeLine) : writeLine_(std::move(writeLine)) {}

std::unique_ptr<platform::WebViewKit> BrowserPlatform::createWebView(platform::WebViewOptions options) {
    const int id = nextView_++;
    const std::string origin = options.origin;
    auto view = std::make_unique<View>(*this, id, std::move(options));
    emit("view", id, "origin", origin);
    return view;
}

void BrowserPlatform::emit(const char* event, int view, const char* field, const std::string& value) {
    JsonLine line;
    line.add("event", event).add("view", static_cast<double>(view));
    if (field != nullptr) line.add(field, value);
    writeLine_(line.str());
}

std::optional<bool> BrowserPlatform::answer(const std::string& verb,
                                            const std::vector<std::string>& arguments, JsonLine& reply) {
    if (verb != "viewFetch" && verb != "viewReady" && verb != "viewCall") return std::nullopt;
    int id = 0;
    if (arguments.empty()) return false;
    const std::string& idText = arguments[0];
    const auto parsed = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    if (parsed.ec != std::errc() || parsed.ptr != idText.data() + idText.size()) return false;
    const auto found = live_.find(id);
    if (found == live_.end()) return false;
    View& view = *found->second;

    if (verb == "viewFetch") {
        if (arguments.size() != 2) return false;
        const std::optional<platform::WebResource> resource = view.fetch(arguments[1]);
        reply.add("found", resource.has_value());
        if (resource) {
            reply.add("mime", resource->mimeType).add("body", base64Encode(resource->bytes));
        }
        return true;
    }
    if (verb == "viewReady") return arguments.size() == 1 && view.fireReady();

    if (arguments.size() < 2) return false;
    std::vector<platform::ScriptValue> values;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        std::optional<platform::ScriptValue> value = argumentOf(arguments[i]);
        if (!value) return false;
        values.push_back(std::move(*value));
    }
    const std::optional<platform::ScriptReply> answered = view.call(arguments[1], values);
    if (!answered) return false;
    reply.addRaw("value", jsonOf(answered->value)).add("error", answered->error);
    return true;
}

} // namespace zelvane::test
