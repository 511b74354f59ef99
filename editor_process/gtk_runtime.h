/*
 * A function table through which the editor reaches GTK 3, WebKitGTK 4.1, GLib and Xlib without
 * linking them, plus the one started runtime that holds it. ZELVANE_GTK_FUNCTIONS lists each
 * function once, and every use expands that list. Here it declares one pointer field per name. In
 * gtk_runtime.cpp it looks each name up with dlsym in the opened libraries. startGtkRuntime
 * resolves the table in two passes: first the toolkit libraries, then WebKit's once the buses are
 * settled. It returns null if any entry is still missing, so a table a caller holds is complete.
 * After that, callers call through its fields, as in runtime->XFlush(runtime->xDisplay). Adding a
 * function takes one line in the list, and its header must be included above so its declaration is
 * visible.
 */
#pragma once

// Types and declarations only: every function below is reached through the
// table, never linked, so the editor's program starts where WebKitGTK is
// missing and says so instead of failing in the dynamic loader.
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <atk-bridge.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zelvane::platform::gtk {

// The GLib, GIO, GTK 3, GDK, at-spi bridge, WebKitGTK 4.1, JavaScriptCore,
// Xlib and XInput 2 functions the Linux web view calls.
#define ZELVANE_GTK_FUNCTIONS(F)                                                                             \
    F(g_main_context_iteration)                                                                              \
    F(g_unix_fd_add)                                                                                         \
    F(g_idle_add)                                                                                            \
    F(g_timeout_add)                                                                                         \
    F(g_source_remove)                                                                                       \
    F(g_usleep)                                                                                              \
    F(g_signal_connect_data)                                                                                 \
    F(g_signal_handler_disconnect)                                                                           \
    F(g_object_new)                                                                                          \
    F(g_object_unref)                                                                                        \
    F(g_type_check_instance_is_a)                                                                            \
    F(g_free)                                                                                                \
    F(g_bytes_new)                                                                                           \
    F(g_bytes_unref)                                                                                         \
    F(g_memory_input_stream_new_from_bytes)                                                                  \
    F(g_error_new_literal)                                                                                   \
    F(g_error_free)                                                                                          \
    F(g_cancellable_new)                                                                                     \
    F(g_cancellable_cancel)                                                                                  \
    F(g_dbus_address_escape_value)                                                                           \
    F(g_dbus_connection_new_for_address_sync)                                                                \
    F(g_dbus_connection_call_sync)                                                                           \
    F(g_io_error_quark)                                                                                      \
    F(atk_bridge_adaptor_init)                                                                               \
    F(g_variant_get_type_string)                                                                             \
    F(g_variant_get_child_value)                                                                             \
    F(g_variant_get_string)                                                                                  \
    F(g_variant_unref)                                                                                       \
    F(gdk_display_get_default)                                                                               \
    F(gdk_set_allowed_backends)                                                                              \
    F(gdk_x11_display_get_type)                                                                              \
    F(gdk_x11_display_get_xdisplay)                                                                          \
    F(gdk_x11_window_get_xid)                                                                                \
    F(gdk_x11_display_error_trap_push)                                                                       \
    F(gdk_x11_display_error_trap_pop_ignored)                                                                \
    F(gdk_x11_display_error_trap_pop)                                                                        \
    F(gdk_window_add_filter)                                                                                 \
    F(gdk_x11_window_lookup_for_display)                                                                     \
    F(gdk_x11_get_server_time)                                                                               \
    F(gdk_window_new)                                                                                        \
    F(gdk_window_destroy)                                                                                    \
    F(gtk_init_check)                                                                                        \
    F(gtk_window_new)                                                                                        \
    F(gtk_window_set_decorated)                                                                              \
    F(gtk_window_set_geometry_hints)                                                                         \
    F(gtk_container_add)                                                                                     \
    F(gtk_container_forall)                                                                                  \
    F(gtk_text_view_get_type)                                                                                \
    F(gtk_widget_realize)                                                                                    \
    F(gtk_widget_get_window)                                                                                 \
    F(gtk_widget_show_all)                                                                                   \
    F(gtk_widget_hide)                                                                                       \
    F(gtk_widget_get_scale_factor)                                                                           \
    F(gtk_widget_destroy)                                                                                    \
    F(webkit_web_context_new_ephemeral)                                                                      \
    F(webkit_web_context_register_uri_scheme)                                                                \
    F(webkit_web_context_get_security_manager)                                                               \
    F(webkit_security_manager_register_uri_scheme_as_secure)                                                 \
    F(webkit_security_manager_register_uri_scheme_as_cors_enabled)                                           \
    F(webkit_uri_scheme_request_get_path)                                                                    \
    F(webkit_uri_scheme_request_get_web_view)                                                                \
    F(webkit_uri_scheme_request_finish_with_response)                                                        \
    F(webkit_uri_scheme_request_finish_error)                                                                \
    F(webkit_uri_scheme_response_new)                                                                        \
    F(webkit_uri_scheme_response_set_content_type)                                                           \
    F(webkit_uri_scheme_response_set_status)                                                                 \
    F(webkit_network_error_quark)                                                                            \
    F(webkit_user_content_manager_new)                                                                       \
    F(webkit_user_content_manager_register_script_message_handler_with_reply)                                \
    F(webkit_user_content_manager_add_script)                                                                \
    F(webkit_user_script_new)                                                                                \
    F(webkit_user_script_unref)                                                                              \
    F(webkit_script_message_reply_return_value)                                                              \
    F(webkit_script_message_reply_return_error_message)                                                      \
    F(webkit_settings_new)                                                                                   \
    F(webkit_settings_set_enable_developer_extras)                                                           \
    F(webkit_settings_set_user_agent)                                                                        \
    F(webkit_web_view_get_type)                                                                              \
    F(webkit_web_view_load_uri)                                                                              \
    F(webkit_web_view_evaluate_javascript)                                                                   \
    F(webkit_web_view_get_background_color)                                                                  \
    F(webkit_web_view_set_background_color)                                                                  \
    F(jsc_value_get_context)                                                                                 \
    F(jsc_value_is_array)                                                                                    \
    F(jsc_value_object_get_property)                                                                         \
    F(jsc_value_object_get_property_at_index)                                                                \
    F(jsc_value_to_int32)                                                                                    \
    F(jsc_value_is_string)                                                                                   \
    F(jsc_value_to_string)                                                                                   \
    F(jsc_value_is_number)                                                                                   \
    F(jsc_value_to_double)                                                                                   \
    F(jsc_value_is_boolean)                                                                                  \
    F(jsc_value_to_boolean)                                                                                  \
    F(jsc_value_new_string)                                                                                  \
    F(jsc_value_new_number)                                                                                  \
    F(jsc_value_new_boolean)                                                                                 \
    F(jsc_value_new_null)                                                                                    \
    F(XReparentWindow)                                                                                       \
    F(XMoveResizeWindow)                                                                                     \
    F(XSelectInput)                                                                                          \
    F(XQueryTree)                                                                                            \
    F(XGetWindowAttributes)                                                                                  \
    F(XFree)                                                                                                 \
    F(XSetInputFocus)                                                                                        \
    F(XGetInputFocus)                                                                                        \
    F(XInternAtom)                                                                                           \
    F(XGetWindowProperty)                                                                                    \
    F(XChangeProperty)                                                                                       \
    F(XQueryPointer)                                                                                         \
    F(XQueryExtension)                                                                                       \
    F(XISelectEvents)                                                                                        \
    F(XFlush)                                                                                                \
    F(XOpenDisplay)                                                                                          \
    F(XCloseDisplay)                                                                                         \
    F(XGetSelectionOwner)                                                                                    \
    F(XSetErrorHandler)

// GTK and WebKitGTK as the editor's process has them once started: the
// function table, the X11 display GTK runs on and the one web context every
// view shares. Made once per process on the main thread by startGtkRuntime
// and never freed: GTK and WebKit cannot be unloaded.
struct GtkRuntime {
// Each field is named like the function it stands for, so `::name` is needed to reach the global
// declaration rather than the field itself. decltype gives the pointer exactly that prototype, so
// every call through the table is type-checked. Fields start null because findFunctions only looks
// up entries that are still null. That lets the second pass, after WebKit's libraries are opened,
// fill only what the first pass left, and shows any that no library provided.
#define ZELVANE_GTK_DECLARE(name) decltype(&::name) name = nullptr;
    // One field per listed name. Lookup is by name, so the order of the list does not matter.
    ZELVANE_GTK_FUNCTIONS(ZELVANE_GTK_DECLARE)
#undef ZELVANE_GTK_DECLARE

    GdkDisplay* display = nullptr;
    // Xlib's connection under GDK's X11 display, taken from gdk_x11_display_get_xdisplay after the
    // display is checked to be X11. The X functions of the table are called on it, so their
    // requests share GDK's connection; ErrorTrap's push and pop on `display` cover them, and
    // XFlush on it sends what a turn has queued.
    Display* xDisplay = nullptr;
    // Made with webkit_web_context_new_ephemeral, so website data is kept in memory only. Every
    // view shares it. The scheme is registered on it once, with one callback and its data, and
    // marked secure and CORS-enabled. Requests from all views therefore arrive at that one
    // callback, which must find the asking view itself.
    WebKitWebContext* context = nullptr;
};

// Loads and starts GTK 3 and WebKitGTK 4.1 the first time it is called and
// registers `scheme` on the shared web context with `onRequest`. Null when
// the libraries or one of their functions cannot be found, no working EGL
// display can be made (WebKit would abort the process) or GTK cannot open an
// X11 display. Main thread.
GtkRuntime* startGtkRuntime(const char* scheme, WebKitURISchemeRequestCallback onRequest, void* requestData);

} // namespace zelvane::platform::gtk
