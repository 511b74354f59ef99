#pragma once

#include "editor_process/gtk_runtime.h"

#include <functional>

namespace zelvane::platform {

// The display's scale of one view's GTK window: device pixels per CSS pixel,
// as GTK takes it from GDK_SCALE or the display's settings (XSETTINGS, which
// may change at any time), within what frames carry. The host sizes its
// window in device pixels, GTK the view's window in logical ones. Main
// thread; the window must outlive it or destroy it first.
class DisplayScale {
public:
    explicit DisplayScale(const gtk::GtkRuntime& runtime) : gtk(runtime) {}
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;

    // Follows the realized `window`'s scale: `changed` hears it now, and
    // again each time GTK changes it.
    void follow(GtkWidget* window, std::function<void(int scale)> changed);

    // Device pixels per logical pixel.
    int factor() const { return scale; }
    // A device size in logical pixels, rounded up so the window covers it.
    int logical(int devicePixels) const { return (devicePixels + scale - 1) / scale; }

private:
    static void onScaleFactor(GObject*, GParamSpec*, gpointer self) noexcept;
    void read();

    const gtk::GtkRuntime& gtk;
    GtkWidget* followed = nullptr;
    std::function<void(int scale)> listener;
    int scale = 1;
};

} // namespace zelvane::platform
