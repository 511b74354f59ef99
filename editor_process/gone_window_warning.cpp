#include "editor_process/gone_window_warning.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane::platform {

namespace {

// GLib's writer is a plain function; one GTK runs per process.
struct Filter {
    const gtk::GtkRuntime* gtk = nullptr;
    // Every view's window of the process, also those of views gone: GDK may
    // read of the window's end after the view went. A handful per process.
    std::vector<::Window> viewWindows;

    bool isViewWindow(::Window window) const {
        return std::find(viewWindows.begin(), viewWindows.end(), window) != viewWindows.end();
    }
};

Filter filter;

// GDK's words for a window X destroyed before GDK did, a warning:
// "GdkWindow 0x… unexpectedly destroyed".
bool isGoneViewWindowWarning(GLogLevelFlags level, const GLogField* fields, gsize count) {
    if ((level & G_LOG_LEVEL_WARNING) == 0) return false;
    std::string_view domain;
    std::string_view message;
    for (gsize index = 0; index < count; ++index) {
        const GLogField& field = fields[index];
        if (field.value == nullptr) continue;
        const auto* text = static_cast<const char*>(field.value);
        const std::string_view value = field.length < 0
                                           ? std::string_view(text)
                                           : std::string_view(text, static_cast<std::size_t>(field.length));
        if (std::string_view(field.key) == "GLIB_DOMAIN") domain = value;
        if (std::string_view(field.key) == "MESSAGE") message = value;
    }
    constexpr std::string_view kStart = "GdkWindow ";
    constexpr std::string_view kEnd = " unexpectedly destroyed";
    if (domain != "Gdk" || !message.starts_with(kStart) || !message.ends_with(kEnd)) return false;
    const std::string id(message.substr(kStart.size(), message.size() - kStart.size() - kEnd.size()));
    return filter.isViewWindow(static_cast<::Window>(std::strtoul(id.c_str(), nullptr, 16)));
}

// GTK logs through GLib's structured log, whose one writer this is.
GLogWriterOutput onLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (isGoneViewWindowWarning(level, fields, count)) return G_LOG_WRITER_HANDLED;
    return filter.gtk->g_log_writer_default(level, fields, count, data);
}

} // namespace

GoneWindowWarning::GoneWindowWarning(const gtk::GtkRuntime& runtime) {
    filter.gtk = &runtime;
    runtime.g_log_set_writer_func(&onLog, nullptr, nullptr);
}

void GoneWindowWarning::remember(::Window window) {
    if (window != None && !filter.isViewWindow(window)) filter.viewWindows.push_back(window);
}

} // namespace zelvane::platform
