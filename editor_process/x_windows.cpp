#include "editor_process/x_windows.h"

#include "editor_process/error_trap.h"

namespace zelvane::platform {

std::vector<unsigned long> readWindowProperty(const gtk::GtkRuntime& gtk, ::Window window, Atom property,
                                              Atom type, long maxItems) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (gtk.XGetWindowProperty(gtk.xDisplay, window, property, 0, maxItems, False, type, &actualType, &format,
                               &count, &after, &data) == Success &&
        actualType == type && format == 32 && data != nullptr &&
        count <= static_cast<unsigned long>(maxItems)) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) gtk.XFree(data);
    return items;
}

bool windowExists(const gtk::GtkRuntime& gtk, ::Window window) {
    ErrorTrap trap(gtk);
    XWindowAttributes attributes{};
    return gtk.XGetWindowAttributes(gtk.xDisplay, window, &attributes) != 0 && !trap.failed();
}

} // namespace zelvane::platform
