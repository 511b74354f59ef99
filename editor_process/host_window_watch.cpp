/*
 * Keeps, for each view, the X windows from its host window up to just below the root, each with
 * structure and property events selected. watch fills the list by walking up through XQueryTree,
 * unwatch drops selections no other view's list still needs, and ancestry reads the list;
 * ErrorTrap absorbs errors from windows already gone.
 */
#include "editor_process/host_window_watch.h"

#include "editor_process/error_trap.h"
#include "editor_process/x_windows.h"

namespace zelvane::platform {

HostWindowWatch::HostWindowWatch(const gtk::GtkRuntime& runtime, const std::vector<GtkWebView*>& allViews)
    : gtk(runtime), views(allViews) {}

// The host's windows may be gone at any moment.
void HostWindowWatch::watch(const GtkWebView& view, ::Window hostWindow) {
    ErrorTrap trap(gtk);
    Display* display = gtk.xDisplay;
    // A second watch of the same view replaces its list.
    std::vector<::Window>& windows = ancestries[&view];
    windows.clear();
    ::Window window = hostWindow;
    while (window != 0 && window != DefaultRootWindow(display) && windows.size() < kMaxWindowDepth) {
        gtk.XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
        windows.push_back(window);
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        // A window gone meanwhile makes XQueryTree return 0, which ends the list there.
        if (gtk.XQueryTree(display, window, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) gtk.XFree(children);
        window = parent;
    }
}

void HostWindowWatch::unwatch(const GtkWebView& view) {
    const auto watched = ancestries.find(&view);
    if (watched == ancestries.end()) return;
    ErrorTrap trap(gtk);
    for (const ::Window window : watched->second) {
        // A window two views share, such as a common top-level, stays selected while another view
        // lists it.
        const bool shared = std::any_of(ancestries.begin(), ancestries.end(), [&](const auto& other) {
            return other.first != &view &&
                   std::find(other.second.begin(), other.second.end(), window) != other.second.end();
        });
        if (!shared) gtk.XSelectInput(gtk.xDisplay, window, NoEventMask);
    }
    ancestries.erase(watched);
}

const std::vector<::Window>& HostWindowWatch::ancestry(const GtkWebView& view) const {
    // Static, so the reference returned for an unwatched view stays valid.
    static const std::vector<::Window> none;
    const auto watched = ancestries.find(&view);
    return watched != ancestries.end() ? watched->second : none;
}

} // namespace zelvane::platform
