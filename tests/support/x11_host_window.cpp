#if defined(__linux__)

#include "tests/support/x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unordered_set>

namespace zelvane::test {

double WindowPicture::shareOf(std::uint32_t colour) const {
    if (pixels.empty()) return 0.0;
    const auto count = std::count(pixels.begin(), pixels.end(), colour);
    return static_cast<double>(count) / static_cast<double>(pixels.size());
}

std::size_t WindowPicture::colourCount() const {
    return std::unordered_set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

void WindowPicture::writePpm(const std::string& path) const {
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << width << ' ' << height << "\n255\n";
    for (const std::uint32_t pixel : pixels) {
        const char rgb[] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                            static_cast<char>(pixel)};
        file.write(rgb, 3);
    }
}

namespace {

// A display as a host gets it. An X server resets when its last client
// leaves (an editor's process may be the last) and turns connections away
// while it does, so it is asked again for a while before it counts as missing.
Display* openDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Long enough for a window manager on a loaded machine to act on a request.
constexpr auto kWindowManagerTime = std::chrono::seconds(10);

// Whether `done` came true, asked after each round trip to the X server.
template <class Predicate>
bool waitFor(Display* display, Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kWindowManagerTime;
    while (true) {
        XSync(display, False);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

Window parentOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    return parent;
}

// A top-level window at (left, top) of that size, which a window manager
// leaves where the user placed it.
Window createTopLevel(Display* display, int left, int top, int width, int height, unsigned long background) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, background);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = left;
    hints.y = top;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, window, &hints);
    return window;
}

} // namespace

X11HostWindow::X11HostWindow(int width, int height, int left, int top, bool framed)
    : display_(openDisplay()), width_(width), height_(height), left_(left), top_(top) {
    if (display_ == nullptr)
        throw std::runtime_error("no X display: tools/test.sh starts Xvfb and sets DISPLAY for these tests");
    window_ = createTopLevel(display_, left_, top_, width, height, kBackground);
    if (framed) addFrame();
    mapTopLevel();
}

X11HostWindow::~X11HostWindow() {
    destroy();
    XCloseDisplay(display_);
}

clap_window X11HostWindow::clapWindow() const {
    clap_window window{.api = CLAP_WINDOW_API_X11, .ptr = nullptr};
    window.x11 = window_;
    return window;
}

unsigned long X11HostWindow::outermost() const { return frames_.empty() ? window_ : frames_.back(); }

// Around the unmapped top-level window, which is mapped inside it.
void X11HostWindow::addFrame() {
    const unsigned long frame = createTopLevel(display_, left_, top_, width_, height_, 0);
    XReparentWindow(display_, outermost(), frame, 0, 0);
    XMapWindow(display_, outermost());
    frames_.push_back(frame);
}

void X11HostWindow::putIntoFrame() {
    withdrawTopLevel();
    addFrame();
    mapTopLevel();
}

void X11HostWindow::mapTopLevel() {
    XMapWindow(display_, outermost());
    waitFor(display_, [&] { return viewable(display_, window_); });
}

// A window manager lets a withdrawn window go by putting it back on the
// root; until then it may still map it on a request it had not yet served.
void X11HostWindow::withdrawTopLevel() {
    XWithdrawWindow(display_, outermost(), DefaultScreen(display_));
    waitFor(display_, [&] {
        return !viewable(display_, window_) && parentOf(display_, outermost()) == DefaultRootWindow(display_);
    });
}

bool X11HostWindow::windowManagerRuns() const {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

bool X11HostWindow::minimise() {
    XIconifyWindow(display_, outermost(), DefaultScreen(display_));
    return waitFor(display_, [&] { return !viewable(display_, window_); });
}

// A client message to the root window, as the window manager's protocol
// has pagers ask: remove (0) or add (1) one state, from a normal program (1).
bool X11HostWindow::rollUp(bool up) {
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom shaded = XInternAtom(display_, "_NET_WM_STATE_SHADED", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = outermost();
    request.xclient.message_type = state;
    request.xclient.format = 32;
    request.xclient.data.l[0] = up ? 1 : 0;
    request.xclient.data.l[1] = static_cast<long>(shaded);
    request.xclient.data.l[3] = 1;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    return waitFor(display_, [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, outermost(), state, 0, 64, False, XA_ATOM, &type, &format, &count, &left,
                           &data);
        const auto* states = reinterpret_cast<const unsigned long*>(data);
        const bool rolledUp =
            data != nullptr && format == 32 && std::find(states, states + count, shaded) != states + count;
        if (data != nullptr) XFree(data);
        return rolledUp == up;
    });
}

void X11HostWindow::rootCorner(int& x, int& y) const {
    Window child = 0;
    if (XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child) == 0) {
        x = left_;
        y = top_;
    }
}

// The X server hands this connection's window ids to the next one once it
// closes: a window manager behind on its events would take the next test's
// windows for these, so it is waited for.
void X11HostWindow::destroy() {
    if (window_ == 0) return;
    XDestroyWindow(display_, outermost());
    XSync(display_, False);
    window_ = 0;
    frames_.clear();
    waitForWindowManager();
}

bool X11HostWindow::destroyAsAViewArrives(const std::function<void()>& place) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    XSelectInput(display_, window_, attributes.your_event_mask | SubstructureNotifyMask);
    XSync(display_, False);
    place();
    // Read as soon as X sends it: the editor goes on with the view's window
    // at once, and the window's end is to come before.
    const auto arrived = [](Display*, XEvent* event, XPointer window) {
        return event->type == ReparentNotify &&
                       event->xreparent.parent ==
                           static_cast<Window>(reinterpret_cast<std::uintptr_t>(window))
                   ? True
                   : False;
    };
    const auto end = std::chrono::steady_clock::now() + kWindowManagerTime;
    XEvent event{};
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < end) {
        found = XCheckIfEvent(display_, &event, arrived, reinterpret_cast<XPointer>(window_)) == True;
        if (found) break;
        pollfd connection{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
        poll(&connection, 1, 10);
    }
    destroy();
    return found;
}

// A window manager handles its events in order, and answers a request for
// a window's frame extents by setting them on that window.
void X11HostWindow::waitForWindowManager() const {
    if (!windowManagerRuns()) return;
    const Window root = DefaultRootWindow(display_);
    const Window probe = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    waitFor(display_, [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, probe, extents, 0, 4, False, AnyPropertyType, &type, &format, &count,
                           &left, &data);
        if (data != nullptr) XFree(data);
        return type != None;
    });
    XDestroyWindow(display_, probe);
    XSync(display_, False);
}

void X11HostWindow::resize(int width, int height) {
    for (const unsigned long frame : frames_)
        XResizeWindow(display_, frame, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
    width_ = width;
    height_ = height;
}

void X11HostWindow::setMapped(bool mapped) {
    if (mapped) {
        mapTopLevel();
    } else {
        withdrawTopLevel();
    }
}

// From the root window: the screen as it is, whatever the depth of the
// windows inside the host's.
WindowPicture X11HostWindow::picture() const {
    WindowPicture picture{.width = width_, .height = height_, .pixels = {}};
    int left = 0;
    int top = 0;
    rootCorner(left, top);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(width_),
                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.pixels.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x)
            picture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return picture;
}

std::optional<X11HostWindow::Area> X11HostWindow::childArea() const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, window_, &root, &parent, &children, &count) == 0) return std::nullopt;
    const Window child = count == 1 ? children[0] : 0;
    if (children != nullptr) XFree(children);
    XWindowAttributes attributes{};
    if (child == 0 || XGetWindowAttributes(display_, child, &attributes) == 0) return std::nullopt;
    return Area{.x = attributes.x, .y = attributes.y, .width = attributes.width, .height = attributes.height};
}

void X11HostWindow::pointerTo(int x, int y) {
    int left = 0;
    int top = 0;
    rootCorner(left, top);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), left + x, top + y, CurrentTime);
    XSync(display_, False);
}

void X11HostWindow::primaryButton(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
}

void X11HostWindow::typeKey(unsigned long keysym) {
    const unsigned int keycode = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    XSync(display_, False);
}

X11HostWindow::KeyboardFocus X11HostWindow::keyboardFocus() const {
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    if (focus == PointerRoot || focus == DefaultRootWindow(display_)) return KeyboardFocus::followsThePointer;
    if (window_ == 0 || focus == None) return KeyboardFocus::elsewhere;
    if (focus == window_) return KeyboardFocus::onTheWindow;
    // Up from the focus to the root, through a nesting of a handful.
    for (int depth = 0; depth < 64 && focus != DefaultRootWindow(display_); ++depth) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, focus, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
        if (parent == window_) return KeyboardFocus::insideTheWindow;
        focus = parent;
    }
    return KeyboardFocus::elsewhere;
}

void X11HostWindow::takeKeyboardFocus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
}

void X11HostWindow::askToBeToldOfTheKeyboard() {
    Atom takeFocus = XInternAtom(display_, "WM_TAKE_FOCUS", False);
    XSetWMProtocols(display_, window_, &takeFocus, 1);
    waitForWindowManager();
}

bool X11HostWindow::takeTheKeyboardLastWhenTold() {
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom takeFocus = XInternAtom(display_, "WM_TAKE_FOCUS", False);
    Time told = CurrentTime;
    const bool heard = waitFor(display_, [&] {
        XEvent event{};
        while (XCheckTypedWindowEvent(display_, window_, ClientMessage, &event)) {
            if (event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == takeFocus)
                told = static_cast<Time>(event.xclient.data.l[1]);
        }
        return told != CurrentTime && keyboardFocus() == KeyboardFocus::insideTheWindow;
    });
    if (!heard) return false;
    XSetInputFocus(display_, window_, RevertToParent, told);
    XSync(display_, False);
    return true;
}

} // namespace zelvane::test

#endif
