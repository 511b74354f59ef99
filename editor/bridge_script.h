#pragma once

#include <string_view>

namespace zelvane::webview_gui {

// The page-side half of the plug-in's own web view bridge, run in every
// document before the page's scripts. It joins the page's binary 'message'
// traffic to two page-global functions: a message the page posts to its own
// window goes to native code as base64 text through the bound function
// `_WebviewGui_receive64`, and native code calls `_WebviewGui_send64` with
// base64 text to hand the page a 'message' event whose data is an
// ArrayBuffer. The page talks the same way whether a host shows it or the
// plug-in does. Also given to browser tests, which inject it themselves.
std::string_view bridgeScript();

} // namespace zelvane::webview_gui
