#if defined(__linux__)

#include "tests/support/x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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

} // namespace

X11HostWindow::X11HostWindow(int width, int height, int left, int top, bool framed)
    : display_(openDisplay()), width_(width), height_(height), left_(left), top_(top) {
    if (display_ == nullptr)
        throw std::runtime_error("no X display: tools/test.sh starts Xvfb and sets DISPLAY for these tests");
    window_ =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), left_, top_, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, kBackground);
    XMapWindow(display_, window_);
    if (framed) addFrame();
    XSync(display_, False);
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

void X11HostWindow::addFrame() {
    const unsigned long frame =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), left_, top_, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 0, 0, 0);
    XReparentWindow(display_, outermost(), frame, 0, 0);
    XMapWindow(display_, frame);
    frames_.push_back(frame);
}

void X11HostWindow::putIntoFrame() {
    addFrame();
    XSync(display_, False);
}

void X11HostWindow::destroy() {
    if (window_ == 0) return;
    XDestroyWindow(display_, outermost());
    XSync(display_, False);
    window_ = 0;
    frames_.clear();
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
        XMapWindow(display_, outermost());
    } else {
        XUnmapWindow(display_, outermost());
    }
    XSync(display_, False);
}

// From the root window: the screen as it is, whatever the depth of the
// windows inside the host's.
WindowPicture X11HostWindow::picture() const {
    WindowPicture picture{.width = width_, .height = height_, .pixels = {}};
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), left_, top_, static_cast<unsigned>(width_),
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

void X11HostWindow::pointerTo(int x, int y) {
    int rootX = left_ + x;
    int rootY = top_ + y;
    ::Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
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

bool X11HostWindow::windowManagerRuns() const {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool announced = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                           type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return announced;
}

} // namespace zelvane::test

#endif
