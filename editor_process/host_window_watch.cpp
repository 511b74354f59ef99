#include "editor_process/host_window_watch.h"

#include <cstddef>

namespace zelvane::platform {

namespace {

// Windows watched above the host's at most: a host's nesting is a handful
// deep, and a tree that loops must not hold the editor.
constexpr std::size_t kMaxAncestry = 64;

} // namespace

HostWindowWatch::HostWindowWatch(const gtk::GtkRuntime& runtime, const std::vector<GtkWebView*>& allViews)
    : gtk(runtime), views(allViews) {}

void HostWindowWatch::watch(GtkWebView& view) {
    Display* display = gtk.xDisplay;
    view.ancestry.clear();
    ::Window window = view.parentWindow;
    while (window != 0 && window != DefaultRootWindow(display) && view.ancestry.size() < kMaxAncestry) {
        gtk.XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
        view.ancestry.push_back(window);
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (gtk.XQueryTree(display, window, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) gtk.XFree(children);
        window = parent;
    }
}

void HostWindowWatch::unwatch(GtkWebView& view) {
    for (const ::Window window : view.ancestry) {
        const bool shared = std::any_of(views.begin(), views.end(), [&](const GtkWebView* other) {
            return other != &view &&
                   std::find(other->ancestry.begin(), other->ancestry.end(), window) != other->ancestry.end();
        });
        if (!shared) gtk.XSelectInput(gtk.xDisplay, window, NoEventMask);
    }
    view.ancestry.clear();
}

} // namespace zelvane::platform
