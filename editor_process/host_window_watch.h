#pragma once

#include "editor_process/gtk_runtime.h"
#include "editor_process/gtk_web_view.h"

#include <algorithm>
#include <map>
#include <vector>

namespace zelvane::platform {

// Hears, for each view, of the mapping, placing, resizing and property
// changes of its host window and every window above it up to the root's
// child: the windows whose changes decide whether and at what size the view
// can be seen (a window manager's state of a top-level is a property). Owns
// each view's list of those windows, its ancestry. The events themselves
// reach the platform's X event filter. Main thread; the views are the
// platform's list, which outlives it.
class HostWindowWatch {
public:
    HostWindowWatch(const gtk::GtkRuntime& runtime, const std::vector<GtkWebView*>& views);

    // Selects the events of every window from `hostWindow`, the view's host
    // window, up to the root's child, and notes them as the view's ancestry.
    // Selected first and read after, so a change between the two is never
    // missed.
    void watch(const GtkWebView& view, ::Window hostWindow);
    // Gives back the selections of the windows only this view watched, and
    // forgets its ancestry.
    void unwatch(const GtkWebView& view);

    // The view's host window and every window above it but the root, whose
    // mapping decides whether the view can be seen; none while unwatched.
    const std::vector<::Window>& ancestry(const GtkWebView& view) const;

    // The views whose host window lies in or under `window`.
    template <class Action>
    void forViewsUnder(::Window window, Action action) const {
        for (GtkWebView* view : views) {
            const std::vector<::Window>& windows = ancestry(*view);
            if (view->alive() && std::find(windows.begin(), windows.end(), window) != windows.end())
                action(*view);
        }
    }

private:
    const gtk::GtkRuntime& gtk;
    const std::vector<GtkWebView*>& views;
    std::map<const GtkWebView*, std::vector<::Window>> ancestries;
};

} // namespace zelvane::platform
