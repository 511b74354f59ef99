#include "editor_process/gtk_runtime.h"

#include "editor_process/buses.h"

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zelvane::platform::gtk {

namespace {

// Debian's sonames of GTK 3 and what it stands on, and of WebKitGTK 4.1;
// each one's own functions are looked up in it, the others' come along as
// its dependencies. WebKit starts a thread of JavaScriptCore's as it loads,
// so it is loaded on its own, after the buses are settled.
constexpr const char* kToolkitLibraries[] = {
    "libgtk-3.so.0",   "libgdk-3.so.0",       "libatk-bridge-2.0.so.0",
    "libgio-2.0.so.0", "libgobject-2.0.so.0", "libglib-2.0.so.0",
    "libX11.so.6",     "libXi.so.6",
};
constexpr const char* kWebKitLibraries[] = {
    "libwebkit2gtk-4.1.so.0",
    "libjavascriptcoregtk-4.1.so.0",
};

// Adds `libraries` to `handles`; whether all were found. GTK and WebKit are
// never unloaded, so neither are their libraries.
template <std::size_t count>
bool openLibraries(const char* const (&libraries)[count], std::vector<void*>& handles) {
    for (const char* soname : libraries) {
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (handle == nullptr) return false;
        handles.push_back(handle);
    }
    return true;
}

// Looks up in `handles` every function of the table not found yet; whether
// the table is complete.
bool findFunctions(GtkRuntime& runtime, const std::vector<void*>& handles) {
    auto find = [&handles](const char* name) -> void* {
        for (void* handle : handles) {
            if (void* symbol = dlsym(handle, name)) return symbol;
        }
        return nullptr;
    };
    bool complete = true;
#define ZELVANE_GTK_RESOLVE(name)                                                                            \
    if (runtime.name == nullptr) runtime.name = reinterpret_cast<decltype(runtime.name)>(find(#name));       \
    complete = complete && runtime.name != nullptr;
    ZELVANE_GTK_FUNCTIONS(ZELVANE_GTK_RESOLVE)
#undef ZELVANE_GTK_RESOLVE
    return complete;
}

// Whether EGL can make the surfaceless display WebKit falls back to: WebKit
// aborts the whole process when it cannot (for example without Mesa's
// drivers), so the view is refused before WebKit is touched. The display is
// left initialised for WebKit, which uses the same one.
bool surfacelessEglWorks() {
    using EglDisplay = void*;
    using EglInitialize = unsigned (*)(EglDisplay, std::int32_t*, std::int32_t*);
    using EglGetPlatformDisplay = EglDisplay (*)(unsigned, void*, const std::intptr_t*);
    using EglGetProcAddress = void* (*)(const char*);
    constexpr unsigned kPlatformSurfacelessMesa = 0x31DD; // EGL_PLATFORM_SURFACELESS_MESA

    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (egl == nullptr) return false;
    auto getProcAddress = reinterpret_cast<EglGetProcAddress>(dlsym(egl, "eglGetProcAddress"));
    auto initialize = reinterpret_cast<EglInitialize>(dlsym(egl, "eglInitialize"));
    auto getPlatformDisplay = reinterpret_cast<EglGetPlatformDisplay>(dlsym(egl, "eglGetPlatformDisplay"));
    if (getPlatformDisplay == nullptr && getProcAddress != nullptr) {
        // The extension's form takes 32-bit attributes; none are passed.
        getPlatformDisplay =
            reinterpret_cast<EglGetPlatformDisplay>(getProcAddress("eglGetPlatformDisplayEXT"));
    }
    if (initialize == nullptr || getPlatformDisplay == nullptr) return false;
    EglDisplay display = getPlatformDisplay(kPlatformSurfacelessMesa, nullptr, nullptr);
    std::int32_t major = 0, minor = 0;
    return display != nullptr && initialize(display, &major, &minor) != 0;
}

bool isX11(const GtkRuntime& runtime, GdkDisplay* display) {
    return display != nullptr && runtime.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(display),
                                                                    runtime.gdk_x11_display_get_type());
}

} // namespace

GtkRuntime* startGtkRuntime(const char* scheme, WebKitURISchemeRequestCallback onRequest, void* requestData) {
    auto runtime = std::make_unique<GtkRuntime>();
    std::vector<void*> handles;
    if (!openLibraries(kToolkitLibraries, handles)) return nullptr;
    findFunctions(*runtime, handles);
    // GTK starts its accessibility bridge, which looks for the buses; the
    // environment that names them is set while this is the only thread.
    settleBuses(*runtime);
    if (!openLibraries(kWebKitLibraries, handles) || !findFunctions(*runtime, handles) ||
        !surfacelessEglWorks())
        return nullptr;

    // The host's window is an X11 one, whatever the desktop offers.
    runtime->gdk_set_allowed_backends("x11");
    if (!runtime->gtk_init_check(nullptr, nullptr)) return nullptr;
    GdkDisplay* display = runtime->gdk_display_get_default();
    if (!isX11(*runtime, display)) return nullptr;
    runtime->display = display;
    runtime->xDisplay = runtime->gdk_x11_display_get_xdisplay(display);

    runtime->context = runtime->webkit_web_context_new_ephemeral();
    runtime->webkit_web_context_register_uri_scheme(runtime->context, scheme, onRequest, requestData,
                                                    nullptr);
    WebKitSecurityManager* security = runtime->webkit_web_context_get_security_manager(runtime->context);
    runtime->webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    runtime->webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    return runtime.release();
}

} // namespace zelvane::platform::gtk
