#pragma once

#include "editor_process/gtk_runtime.h"
#include "editor_process/gtk_web_view.h"
#include "editor_process/press_watch.h"
#include "editor_process/server_clock.h"

#include <map>
#include <vector>

namespace zelvane::platform {

// The keyboard for the page: a click into a view takes it, a click anywhere
// else gives it back to whoever had it before, whom it notes for each view
// and, for other editors, on the view's window. Main thread; the views are
// the platform's list, which outlives it.
class KeyboardFocus {
public:
    // Starts hearing of every button press on the display.
    KeyboardFocus(const gtk::GtkRuntime& runtime, const std::vector<GtkWebView*>& views);

    // Gives the view's window the keyboard for a click into its page at `time`.
    void take(const GtkWebView& view, Time time);
    // The view is going.
    void forget(const GtkWebView& view) { keyboardBefore.erase(&view); }
    // Handles an X generic event that GDK fetched the data of: a press
    // anywhere on the display among them.
    void onGenericEvent(const XGenericEventCookie& cookie);

private:
    void onPressAnywhere(const XIRawEvent& press);
    GtkWebView* viewWithWindow(::Window window) const;
    bool pointerOverOurWindow() const;

    const gtk::GtkRuntime& gtk;
    const std::vector<GtkWebView*>& views;
    PressWatch presses;
    ServerClock clock;
    // The property of an editor's window that names who had the keyboard
    // before its page took it.
    Atom keyboardBeforeAtom = None;
    // For each view, who had the keyboard before a click into its page took
    // it: given back when the user clicks elsewhere. PointerRoot for a view
    // that never took it.
    std::map<const GtkWebView*, ::Window> keyboardBefore;
};

} // namespace zelvane::platform
