#pragma once

namespace zelvane {

class WebviewGuiExtension;

// The process-wide map from a `clap_plugin` or `clap_host` pointer to the
// gui extension of its instance: the CLAP gui and host-webview callbacks get
// only that pointer. Guarded by a reader/writer lock: registration and
// removal exclusive, lookups shared; nothing else runs under it. Built on
// first use, lives until the library unloads; allocates on registration.

// Enters `extension` under `key` (a new one under the same key replaces the
// old). A null key enters nothing.
void registerGuiExtension(const void* key, WebviewGuiExtension& extension);

// The extension entered under `key`; null for a pointer never entered or
// whose instance is gone.
WebviewGuiExtension* findGuiExtension(const void* key) noexcept;

// Removes every entry naming `extension`. An entry under its host that it
// held passes to another live extension of the same host, if there is one.
void unregisterGuiExtension(const WebviewGuiExtension& extension) noexcept;

} // namespace zelvane
