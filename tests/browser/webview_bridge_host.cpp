// The host side of a browser test: creates one effect and bridges its editor
// to a test process over standard input and output, one line per message.
//
//   webview_bridge_host <effect id tail> [path of zelvane.clap]
//   webview_bridge_host --own-view <effect id tail>
//
// The first loads the built zelvane.clap and offers the host's
// "clap.webview/3": the test shows the page and passes its messages. The
// second runs this program's own copy of the plug-in with a host that offers
// no "clap.webview/3", and makes the test's browser the platform of the
// plug-in's own web view (browser_platform.h): after "open", the view's kit
// operations arrive as events and the browser's side goes back as the
// "view..." requests.
//
// Requests, one a line: a number, a verb and its arguments, separated by
// single spaces. Each gets one reply line {"id": number, "ok": bool, ...}:
//   uri                      -> "uri": the page path from get_uri
//   resource <path>          -> "found", "mime", "body" (base64) from get_resource
//   receive <base64>         -> hands one page message to the plug-in's receive
//   params                   -> "params": [{"id", "name", "module", "min", "max", "default", "flags"}]
//   size                     -> "width", "height": the editor's size from clap.gui get_size
//   get <param id>           -> "value" from clap.params get_value
//   set <param id> <value>   -> a parameter value event, through flush or the next block
//   reports                  -> "reports": [{"kind": "begin"|"value"|"end", "id", "value"}],
//                               what the plug-in reported to the host since the last call
//   process <blocks>         -> runs that many blocks of noise at once
//   audio start [level]      -> blocks of noise at real-time pace until "audio stop"
//   main                     -> answers the plug-in's pending main-thread requests now
//   open <api>               -> opens the plug-in's own view through "clap.gui" (--own-view)
//   viewFetch, viewReady, viewCall -> see BrowserPlatform::answer (--own-view)
//   quit                     -> ends the process after the reply
// Unrequested lines: {"event": "ready", "name", "uri"} once the effect runs,
// {"event": "send", "data": base64} for every message the plug-in sends the
// page, {"event": "error", "message"} when the effect cannot start.
// Main-thread callbacks and flushes the plug-in asks for are answered
// between requests. The plug-in's own standard output goes to standard error.
#include "editor/platform/platform.h"
#include "tests/browser/base64.h"
#include "tests/browser/browser_platform.h"
#include "tests/browser/json_line.h"
#include "tests/browser/bridged_plugin.h"

#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The plug-in's entry, linked into this program for the own-view mode.
extern "C" const zelvane::clap_plugin_entry clap_entry;

namespace zelvane::test {
namespace {

// How often the loop looks at the plug-in's requests while no line comes.
constexpr int kPollMilliseconds = 5;

int protocolFd = -1;

void writeLine(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(protocolFd, text.data() + written, text.size() - written);
        if (n <= 0) std::exit(1);
        written += static_cast<std::size_t>(n);
    }
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) parts.push_back(word);
    return parts;
}

template <class Number>
bool parse(const std::string& text, Number& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string paramList(const BridgedPlugin& bridged) {
    std::string json = "[";
    for (const clap_param_info& info : bridged.params()) {
        if (json.size() > 1) json += ',';
        json += JsonLine()
                    .add("id", static_cast<double>(info.id))
                    .add("name", info.name)
                    .add("module", info.module)
                    .add("min", info.min_value)
                    .add("max", info.max_value)
                    .add("default", info.default_value)
                    .add("flags", static_cast<double>(info.flags))
                    .str();
    }
    return json + "]";
}

std::string reportList(BridgedPlugin& bridged) {
    std::string json = "[";
    for (const ParamReport& report : bridged.takeReports()) {
        if (json.size() > 1) json += ',';
        const char* kind = report.kind == ParamReport::Kind::value          ? "value"
                           : report.kind == ParamReport::Kind::gestureBegin ? "begin"
                                                                            : "end";
        JsonLine line;
        line.add("kind", kind).add("id", static_cast<double>(report.id));
        if (report.kind == ParamReport::Kind::value) line.add("value", report.value);
        json += line.str();
    }
    return json + "]";
}

// The test's browser as the platform of the plug-in's own views while it lives.
struct BrowserInPlace {
    BrowserPlatform platform{writeLine};

    BrowserInPlace() { platform::usePlatform(&platform); }
    ~BrowserInPlace() { platform::usePlatform(nullptr); }
    BrowserInPlace(const BrowserInPlace&) = delete;
    BrowserInPlace& operator=(const BrowserInPlace&) = delete;
};

// Answers one request line; false when the bridge should end. `browser` is
// the own view's platform, null when the plug-in was loaded from its library.
bool answer(BridgedPlugin& bridged, BrowserPlatform* browser, const std::string& line) {
    const std::vector<std::string> parts = words(line);
    double id = -1;
    if (parts.size() < 2 || !parse(parts[0], id)) {
        writeLine(JsonLine().add("ok", false).add("error", "malformed request").str());
        return true;
    }
    const std::string& verb = parts[1];
    JsonLine reply;
    reply.add("id", id);
    bool ok = true;
    bool keepRunning = true;
    clap_id param = 0;
    double value = 0.0;
    std::optional<bool> viewAnswer;
    if (browser != nullptr && (viewAnswer = browser->answer(verb, {parts.begin() + 2, parts.end()}, reply))) {
        ok = *viewAnswer;
    } else if (verb == "open" && parts.size() == 3 && browser != nullptr) {
        ok = bridged.openView(parts[2].c_str());
    } else if (verb == "uri") {
        const auto uri = bridged.uri();
        ok = uri.has_value();
        if (ok) reply.add("uri", *uri);
    } else if (verb == "resource" && parts.size() == 3) {
        const ServedResource served = bridged.resource(parts[2]);
        reply.add("found", served.found).add("mime", served.mime).add("body", base64Encode(served.bytes));
    } else if (verb == "receive" && parts.size() <= 3) {
        const auto message = base64Decode(parts.size() == 3 ? parts[2] : "");
        ok = message.has_value();
        if (ok) reply.add("result", bridged.receive(*message));
    } else if (verb == "params") {
        reply.addRaw("params", paramList(bridged));
    } else if (verb == "size") {
        const auto size = bridged.editorSize();
        ok = size.has_value();
        if (ok) {
            reply.add("width", static_cast<double>(size->width));
            reply.add("height", static_cast<double>(size->height));
        }
    } else if (verb == "get" && parts.size() == 3 && parse(parts[2], param)) {
        const auto current = bridged.paramValue(param);
        ok = current.has_value();
        if (ok) reply.add("value", *current);
    } else if (verb == "set" && parts.size() == 4 && parse(parts[2], param) && parse(parts[3], value)) {
        ok = bridged.setParam(param, value);
    } else if (verb == "reports") {
        reply.addRaw("reports", reportList(bridged));
    } else if (int blocks = 0; verb == "process" && parts.size() == 3 && parse(parts[2], blocks)) {
        bridged.processBlocks(blocks);
    } else if (verb == "audio" && parts.size() >= 3 && parts[2] == "start") {
        float level = 0.1f;
        ok = parts.size() == 3 || parse(parts[3], level);
        if (ok) bridged.startAudio(level);
    } else if (verb == "audio" && parts.size() == 3 && parts[2] == "stop") {
        bridged.stopAudio();
    } else if (verb == "main") {
        bridged.runMainThreadWork();
    } else if (verb == "quit") {
        keepRunning = false;
    } else {
        ok = false;
        reply.add("error", "unknown request");
    }
    reply.add("ok", ok);
    writeLine(reply.str());
    return keepRunning;
}

int run(int argc, char** argv) {
    const bool ownView = argc > 1 && std::string(argv[1]) == "--own-view";
    if (ownView) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        writeLine(JsonLine()
                      .add("event", "error")
                      .add("message", "usage: webview_bridge_host [--own-view] <effect> [library]")
                      .str());
        return 2;
    }
    // Declared before the bridged plug-in: the plug-in's views go before their platform.
    std::unique_ptr<BrowserInPlace> browser;
    std::unique_ptr<BridgedPlugin> bridged;
    if (ownView) {
        browser = std::make_unique<BrowserInPlace>();
        bridged = std::make_unique<BridgedPlugin>(clap_entry, argv[1]);
    } else {
        const std::string libraryPath = argc > 2 ? argv[2] : builtPluginPath();
        const auto send = [](const std::vector<std::uint8_t>& message) {
            writeLine(JsonLine().add("event", "send").add("data", base64Encode(message)).str());
        };
        bridged = std::make_unique<BridgedPlugin>(libraryPath, argv[1], send);
    }
    writeLine(JsonLine()
                  .add("event", "ready")
                  .add("name", bridged->name())
                  .add("uri", bridged->uri().value_or(""))
                  .str());

    std::string pending;
    char buffer[65536];
    for (;;) {
        pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
        if (::poll(&input, 1, kPollMilliseconds) > 0) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) return 0; // the test went away
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!answer(*bridged, browser ? &browser->platform : nullptr, line)) return 0;
            }
        }
        bridged->runMainThreadWork();
    }
}

} // namespace
} // namespace zelvane::test

int main(int argc, char** argv) {
    // Replies get standard output to themselves; whatever the plug-in prints
    // goes to standard error.
    zelvane::test::protocolFd = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    try {
        return zelvane::test::run(argc, argv);
    } catch (const std::exception& error) {
        zelvane::test::writeLine(
            zelvane::test::JsonLine().add("event", "error").add("message", error.what()).str());
        return 1;
    }
}
