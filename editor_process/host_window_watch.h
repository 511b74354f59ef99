#pragma once

#include "editor_process/gtk_runtime.h"
#include "editor_process/gtk_web_view.h"

#include <algorithm>
#include <vector>

namespace zelvane::platform {

// Hears, for each view, of the mapping, placing, resizing and property
// changes of its host window and every window above it up to the root's
// child: the windows whose changes decide whether and at what size the view
// can be seen (a window manager's state of a top-level is a property). The
// events themselves reach the platform's X event filter. Main thread; the
// views are the platform's list, which outlives it.
class HostWindowWatch {
public:
    HostWindowWatch(const gtk::GtkRuntime& runtime, const std::vector<GtkWebView*>& views);

    // Selects the events of every window from the view's host window up to
    // the root's child, and notes them as its ancestry. Selected first and
    // read after, so a change between the two is never missed.
    void watch(GtkWebView& view);
    // Gives back the selections of the windows only this view watched.
    void unwatch(GtkWebView& view);

    // The views whose host window lies in or under `window`.
    template <class Action>
    void forViewsUnder(::Window window, Action action) const {
        for (GtkWebView* view : views) {
            if (view->window != nullptr &&
                std::find(view->ancestry.begin(), view->ancestry.end(), window) != view->ancestry.end())
                action(*view);
        }
    }

private:
    const gtk::GtkRuntime& gtk;
    const std::vector<GtkWebView*>& views;
};

} // namespace zelvane::platform
