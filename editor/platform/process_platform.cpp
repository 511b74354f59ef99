#if defined(__linux__)

#include "editor/platform/platform.h"
#include "editor/platform/view_connection.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvane::platform {

namespace {

using frames::FrameReader;
using frames::FrameWriter;
using frames::Kind;
using frames::kMaxArguments;

class ProcessPlatform;

// The work one call of the host's may do for all views together: what is
// left waits for the next call, and each view's descriptor stays readable
// for it. A page that calls the bridge in a loop, or a broken editor, then
// costs the host's main thread a few milliseconds at a time, never seconds,
// however many editors are open.
constexpr std::size_t kFramesPerCall = 32;
constexpr std::chrono::milliseconds kTimePerCall{4};

// The scale GTK takes from GDK_SCALE in the environment the editor inherits,
// read as GDK reads it (a whole number; 0 or none is 1), within what frames
// carry.
int scaleFromEnvironment() {
    const char* text = std::getenv("GDK_SCALE");
    if (text == nullptr) return 1;
    const long scale = std::strtol(text, nullptr, 10);
    return frames::clampScale(scale);
}

// What is left of one call's work.
struct WorkBudget {
    std::chrono::steady_clock::time_point deadline;
    std::size_t frames;

    bool spent() const { return frames == 0 || std::chrono::steady_clock::now() > deadline; }
};

// One view, shown by an editor process of its own: every kit operation is a
// frame to it, and its requests, page calls and readiness come back as
// frames, answered here by the view's own callbacks when the host's main
// thread runs the platform's pending work. Its window handle is only a name
// for the platform's window calls. Main thread.
class ProcessWebView final : public WebViewKit {
public:
    ProcessWebView(ProcessPlatform& owner, ViewProcess process, WebViewOptions viewOptions);
    ~ProcessWebView() override;
    ProcessWebView(const ProcessWebView&) = delete;
    ProcessWebView& operator=(const ProcessWebView&) = delete;

    bool addInitScript(const std::string& script) override {
        return send(FrameWriter(Kind::addInitScript).text(script));
    }
    bool bind(const std::string& name, BoundFunction function) override {
        bindings[name] = std::move(function);
        return send(FrameWriter(Kind::bind).text(name));
    }
    bool navigate(const std::string& address) override {
        return send(FrameWriter(Kind::navigate).text(address));
    }
    bool evaluateScript(const std::string& script) override {
        return send(FrameWriter(Kind::evaluate).text(script));
    }
    WindowHandle windowHandle() const override { return const_cast<ProcessWebView*>(this); }
    int eventDescriptor() const override { return connection.descriptor(); }
    bool ended() const override { return connection.ended(); }
    void endSeen() override { connection.endSeen(); }

    bool send(FrameWriter frame) {
        connection.send(frame.finish());
        return !connection.ended();
    }

    // What has come from the process, answered while `budget` lasts; ends
    // the process at the first frame that breaks the rules.
    void service(WorkBudget& budget) noexcept;

private:
    bool handle(const std::vector<std::uint8_t>& body);
    void answerFetch(const std::string& path);

    ProcessPlatform& platform;
    ViewConnection connection;
    WebViewOptions options;
    std::map<std::string, BoundFunction> bindings;
    bool readyCalled = false;
};

// The Linux backend: each view in an editor process of its own (see
// editor_process/), its X11 window placed in the host's. The host's
// process never loads GTK or WebKit. Main thread; lives until the library
// is unloaded, by which time the host has destroyed every view.
class ProcessPlatform final : public Platform {
public:
    std::string_view origin() const override { return kZelvaneSchemeOrigin; }
    bool embedsWindowsOf(std::string_view api) const override { return api == "x11"; }
    bool needsPendingWorkCalls() const override { return true; }

    // Without a display named the editor's process could show nothing.
    std::unique_ptr<WebViewKit> createWebView(WebViewOptions options) override {
        refusal.clear();
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return nullptr;
        const std::optional<ViewProcess> process = startViewProcess(&refusal);
        if (!process) return nullptr;
        auto view = std::make_unique<ProcessWebView>(*this, *process, std::move(options));
        if (view->ended()) return nullptr;
        return view;
    }
    std::string whyNoView() const override { return refusal; }

    // GDK_SCALE tells before an editor runs; the display's settings only an
    // editor learns, so the last one heard of stands for the next.
    int displayScale() const override { return heardScale.value_or(scaleFromEnvironment()); }
    void hearScale(int scale) { heardScale = scale; }

    void setParent(WindowHandle child, WindowHandle parent) override {
        if (ProcessWebView* view = viewOf(child))
            view->send(FrameWriter(Kind::setParent).u64(reinterpret_cast<std::uintptr_t>(parent)));
    }
    void showWindow(WindowHandle window) override {
        if (ProcessWebView* view = viewOf(window)) view->send(FrameWriter(Kind::show));
    }
    // X draws a window's children by itself.
    void updateWindow(WindowHandle) override {}
    void moveWindow(WindowHandle window, int x, int y, int width, int height, bool) override {
        if (ProcessWebView* view = viewOf(window))
            view->send(FrameWriter(Kind::move).i32(x).i32(y).i32(width).i32(height));
    }

    // One budget for all views, each call beginning one view further on, so
    // that a flooding view cannot keep the others waiting. A callback may
    // close a view: each is looked up again before its turn.
    void runPendingWork() noexcept override {
        if (views.empty()) return;
        WorkBudget budget{.deadline = std::chrono::steady_clock::now() + kTimePerCall,
                          .frames = kFramesPerCall};
        const std::vector<ProcessWebView*> serviced = views;
        firstServed = (firstServed + 1) % serviced.size();
        for (std::size_t turn = 0; turn < serviced.size() && !budget.spent(); ++turn) {
            ProcessWebView* view = serviced[(firstServed + turn) % serviced.size()];
            if (std::find(views.begin(), views.end(), view) != views.end()) view->service(budget);
        }
    }

    void add(ProcessWebView& view) { views.push_back(&view); }
    void remove(ProcessWebView& view) { std::erase(views, &view); }

private:
    ProcessWebView* viewOf(WindowHandle handle) const {
        const auto found = std::find(views.begin(), views.end(), static_cast<ProcessWebView*>(handle));
        return found != views.end() ? *found : nullptr;
    }

    std::vector<ProcessWebView*> views;
    // Where the last call's turns began.
    std::size_t firstServed = 0;
    std::string refusal;
    // The scale an editor last told; none before any did.
    std::optional<int> heardScale;
};

ProcessWebView::ProcessWebView(ProcessPlatform& owner, ViewProcess process, WebViewOptions viewOptions)
    : platform(owner), connection(process), options(std::move(viewOptions)) {
    platform.add(*this);
    send(FrameWriter(Kind::open)
             .text(options.origin)
             .u8(options.developerTools ? 1 : 0)
             .text(options.userAgent));
}

ProcessWebView::~ProcessWebView() { platform.remove(*this); }

void ProcessWebView::service(WorkBudget& budget) noexcept {
    // An ended view waits for its owner, whose descriptor tells of the end.
    if (connection.ended()) return;
    try {
        while (!budget.spent()) {
            std::optional<std::vector<std::uint8_t>> body = connection.next();
            if (!body) return;
            --budget.frames;
            if (connection.ended() || !handle(*body)) {
                connection.end();
                return;
            }
        }
    } catch (...) {
        // Out of memory on the way: the view ends, the host goes on.
        connection.end();
    }
}

bool ProcessWebView::handle(const std::vector<std::uint8_t>& body) {
    FrameReader reader(body.data(), body.size());
    switch (static_cast<Kind>(reader.u8())) {
    case Kind::ready:
        if (!reader.complete()) return false;
        if (!readyCalled) {
            readyCalled = true;
            if (options.ready) options.ready(*this);
        }
        return true;
    case Kind::fetch: {
        const std::string path = reader.text();
        if (!reader.complete()) return false;
        answerFetch(path);
        return true;
    }
    case Kind::call: {
        const std::string name = reader.text();
        const std::uint32_t count = reader.u32();
        if (count > kMaxArguments) return false;
        std::vector<ScriptValue> arguments;
        for (std::uint32_t index = 0; index < count; ++index) arguments.push_back(reader.value());
        if (!reader.complete()) return false;
        // The page's promise settled in the editor process; the reply has
        // no one to go to.
        if (const auto bound = bindings.find(name); bound != bindings.end()) bound->second(arguments);
        return true;
    }
    case Kind::scale: {
        const std::optional<int> scale = frames::readScale(reader);
        if (!scale) return false;
        platform.hearScale(*scale);
        if (options.scaleChanged) options.scaleChanged(*scale);
        return true;
    }
    default:
        return false;
    }
}

void ProcessWebView::answerFetch(const std::string& path) {
    std::optional<WebResource> resource;
    if (options.fetch) resource = options.fetch(path);
    std::vector<std::uint8_t> frame;
    if (resource) {
        frame = FrameWriter(Kind::resource)
                    .u8(1)
                    .text(resource->mimeType)
                    .bytes(resource->bytes.data(), resource->bytes.size())
                    .finish();
    }
    // A resource too large for a frame is answered as missing.
    if (frame.empty()) frame = FrameWriter(Kind::resource).u8(0).text("").bytes(nullptr, 0).finish();
    connection.send(std::move(frame));
}

} // namespace

Platform& builtInPlatform() {
    static ProcessPlatform platform;
    return platform;
}

} // namespace zelvane::platform

#endif
