#include "editor/bridge_script.h"

namespace zelvane::webview_gui {

namespace {

// Byte arrays get base64 methods where the browser lacks them; the page's
// posts to itself are taken in the capture phase, before any page listener,
// and never reach the page; events made by _WebviewGui_send64 have no source
// and pass to the page.
constexpr std::string_view kBridgeScript = R"js((function () {
  if (!Uint8Array.prototype.toBase64) {
    Uint8Array.prototype.toBase64 = function () {
      var text = '';
      for (var i = 0; i < this.length; ++i) text += String.fromCharCode(this[i]);
      return btoa(text);
    };
  }
  if (!Uint8Array.fromBase64) {
    Uint8Array.fromBase64 = function (base64) {
      var text = atob(base64);
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      return bytes;
    };
  }
  window.addEventListener('message', function (event) {
    if (event.source !== window) return;
    event.stopImmediatePropagation();
    _WebviewGui_receive64(new Uint8Array(event.data).toBase64());
  }, true);
  window._WebviewGui_send64 = function (base64) {
    window.dispatchEvent(new MessageEvent('message', { data: Uint8Array.fromBase64(base64).buffer }));
  };
})();
)js";

} // namespace

std::string_view bridgeScript() { return kBridgeScript; }

} // namespace zelvane::webview_gui
