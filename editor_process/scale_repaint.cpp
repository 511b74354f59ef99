#include "editor_process/scale_repaint.h"

namespace zelvane::platform {

namespace {

// Quiet after the last change of scale or place before the page is painted:
// long past GTK's next frame, which hands WebKit the new size, and far below
// what a user notices.
constexpr guint kSettleMilliseconds = 150;

} // namespace

void ScaleRepaint::scaleChanged(WebKitWebView* view) {
    due = view;
    wait();
}

void ScaleRepaint::placed() {
    if (due != nullptr) wait();
}

void ScaleRepaint::forget() {
    due = nullptr;
    if (timer != 0) gtk.g_source_remove(timer);
    timer = 0;
}

void ScaleRepaint::wait() {
    if (timer != 0) gtk.g_source_remove(timer);
    timer = gtk.g_timeout_add(kSettleMilliseconds, &onSettled, this);
}

gboolean ScaleRepaint::onSettled(gpointer data) noexcept {
    auto& self = *static_cast<ScaleRepaint*>(data);
    self.timer = 0;
    self.paintWhole();
    self.due = nullptr;
    return G_SOURCE_REMOVE;
}

// A new background colour makes WebKit repaint the whole page: nudged and
// set back at once, it paints the same colour, and the page sees nothing.
void ScaleRepaint::paintWhole() {
    if (due == nullptr) return;
    GdkRGBA background{};
    gtk.webkit_web_view_get_background_color(due, &background);
    GdkRGBA nudged = background;
    nudged.red = background.red > 0.5 ? background.red - 1.0 / 255 : background.red + 1.0 / 255;
    gtk.webkit_web_view_set_background_color(due, &nudged);
    gtk.webkit_web_view_set_background_color(due, &background);
}

} // namespace zelvane::platform
