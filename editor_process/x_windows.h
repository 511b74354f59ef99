#pragma once

#include "editor_process/gtk_runtime.h"

#include <cstddef>
#include <vector>

namespace zelvane::platform {

// Windows walked through one window tree at most, up from the host's window
// or down from the root: a host's nesting is a handful deep, and a tree that
// loops must not hold the editor.
inline constexpr std::size_t kMaxWindowDepth = 64;

// The first `maxItems` items of the 32-bit property `property` of `window`,
// when it has the type `type`; none when it is missing, of another type or
// format, or X refused. Xlib hands 32-bit items over as longs.
std::vector<unsigned long> readWindowProperty(const gtk::GtkRuntime& gtk, ::Window window, Atom property,
                                              Atom type, long maxItems);

// Whether X still holds `window`: another program may destroy it at any
// moment, so the question is trapped, and waits for the X server's answer.
bool windowExists(const gtk::GtkRuntime& gtk, ::Window window);

} // namespace zelvane::platform
