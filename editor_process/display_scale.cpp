/*
 * Tracks one GTK window's scale factor. follow connects the notify handler, passing this object,
 * then reads the factor and tells the listener at once. Each notification re-reads the clamped
 * factor and calls the listener only if the value changed.
 */
#include "editor_process/display_scale.h"

#include "editor/platform/view_frames.h"

#include <utility>

namespace zelvane::platform {

void DisplayScale::follow(GtkWidget* window, std::function<void(int scale)> changed) {
    followed = window;
    listener = std::move(changed);
    // The handler keeps this object as its data, so the object must stay alive while the window
    // can still notify.
    gtk.g_signal_connect_data(window, "notify::scale-factor", reinterpret_cast<GCallback>(&onScaleFactor),
                              this, nullptr, static_cast<GConnectFlags>(0));
    read();
    if (listener) listener(scale);
}

void DisplayScale::read() { scale = frames::clampScale(gtk.gtk_widget_get_scale_factor(followed)); }

void DisplayScale::onScaleFactor(GObject*, GParamSpec*, gpointer data) noexcept {
    auto& self = *static_cast<DisplayScale*>(data);
    const int before = self.scale;
    self.read();
    if (self.scale == before || !self.listener) return;
    // Exceptions are caught because they must not leave through the noexcept GTK callback.
    try {
        self.listener(self.scale);
    } catch (...) {
        // The plug-in goes on with the sizes it had.
    }
}

} // namespace zelvane::platform
