#pragma once

#if defined(__linux__)

#include "plugin/clap_abi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace zelvane::test {

// What a window showed: its pixels as 0xRRGGBB, row after row.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // The share of pixels of exactly `colour`, 0 to 1.
    double shareOf(std::uint32_t colour) const;
    // How many different colours it holds.
    std::size_t colourCount() const;
    // The picture as a binary PPM file at `path`.
    void writePpm(const std::string& path) const;
};

// A host's editor window on the X display the tests run on (the one DISPLAY
// names; tools/test.sh starts Xvfb for it, with or without a window
// manager): a plain window of kBackground on a connection of its own, a
// top-level window asked for at (left, top), or framed: at the corner of a
// top-level window of its size there, as a host's socket lies in its editor
// window. A window manager frames and places top-level windows as it likes,
// so the window is found where it is, and each change of its mapping is
// waited for until the window manager has made it. Destroyed with this
// object unless the test destroyed it first. Also the user at that display,
// moving the pointer, pressing its button and typing keys (XTest). Main
// thread.
class X11HostWindow {
public:
    static constexpr std::uint32_t kBackground = 0x2B5D8C;

    // Throws std::runtime_error when no display can be opened.
    X11HostWindow(int width, int height, int left = 40, int top = 30, bool framed = false);
    ~X11HostWindow();
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    // The window as "clap.gui" set_parent takes it.
    clap_window clapWindow() const;
    // Its size, as made or last resized.
    int width() const { return width_; }
    int height() const { return height_; }
    // Destroys the window now, as a host that closes it before the gui.
    void destroy();
    // Does `place` (the host's calls that put a view into the window), then
    // destroys the window the moment X puts a window into it, as a host that
    // closes it while the plug-in places its editor. False when nothing was
    // put into it in time; the window is destroyed then too.
    bool destroyAsAViewArrives(const std::function<void()>& place);
    // Resizes the window, as a host does that tells the plug-in nothing.
    void resize(int width, int height);
    // Unmaps or maps the window, or its outermost frame, as a host that
    // closes or shows its editor window without telling the plug-in.
    void setMapped(bool mapped);
    // Puts the window, or its outermost frame, into a new frame in its
    // place, as a window manager does with a top-level window.
    void putIntoFrame();
    // Whether a window manager runs on the display (one that says so on the
    // root window, as every current one does).
    bool windowManagerRuns() const;
    // Asks the window manager to minimise the top-level window, as a user
    // does, and waits until it did; false when it never did.
    bool minimise();
    // Asks the window manager to roll the top-level window up to its title
    // bar or down again, as a pager or the window's menu does, and waits
    // until it did; false when it never did.
    bool rollUp(bool up);

    // What the screen shows inside the window, the plug-in's view included.
    WindowPicture picture() const;

    // Where a window placed inside this one lies, in its pixels.
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Area&) const = default;
    };
    // Where the window's one child (the plug-in's view) lies; none while it
    // has no child or more than one.
    std::optional<Area> childArea() const;

    // The pointer to (x, y) inside the window, wherever a window manager put
    // it; the primary button down or up; a key pressed and released.
    void pointerTo(int x, int y);
    void primaryButton(bool down);
    void typeKey(unsigned long keysym);

    // Where the X keyboard focus is, seen from this window: keys may also
    // follow the pointer (focus on PointerRoot or the root window).
    enum class KeyboardFocus { elsewhere, followsThePointer, onTheWindow, insideTheWindow };
    KeyboardFocus keyboardFocus() const;
    // Takes the keyboard focus, as a toolkit does on a click into its window
    // where no window manager gives it.
    void takeKeyboardFocus();
    // From now on the window manager tells the top-level window when it
    // gives it the keyboard (WM_TAKE_FOCUS), as GTK 2 and Qt ask it to.
    void askToBeToldOfTheKeyboard();
    // Waits for the window manager's word that the window gets the keyboard
    // and for the keyboard to go inside the window (an editor took it for
    // the same click), then takes it at the time the word carries, as a
    // host busy when the word came does; false when no word came.
    bool takeTheKeyboardLastWhenTold();

private:
    unsigned long outermost() const;
    void addFrame();
    // Maps the top-level window and waits until the window is viewable.
    void mapTopLevel();
    // Unmaps the top-level window as a client withdraws it, and waits until
    // the window manager, if any, let it go back to the root.
    void withdrawTopLevel();
    // Waits until the window manager, where one runs, has handled all this
    // connection asked of it and did before.
    void waitForWindowManager() const;
    // The window's corner on the root window.
    void rootCorner(int& x, int& y) const;

    _XDisplay* display_;
    unsigned long window_ = 0;
    // The frames around the window, the outermost last.
    std::vector<unsigned long> frames_;
    int width_;
    int height_;
    int left_;
    int top_;
};

} // namespace zelvane::test

#endif
