#pragma once

#include "editor/webview_gui.h"
#include "plugin/clap_abi.h"

#include <cstdint>

namespace zelvane {

// A CLAP output stream that appends what is written to a resource's bytes:
// the record is its own `ctx`, so the callback finds the resource from the
// stream alone. Lives on the caller's stack for one resource request.
struct ResourceStream {
    clap_ostream stream;
    webview_gui::WebviewGui::Resource* resource;

    explicit ResourceStream(webview_gui::WebviewGui::Resource& target);
    ResourceStream(const ResourceStream&) = delete;
    ResourceStream& operator=(const ResourceStream&) = delete;
};

// The stream's write: appends `size` bytes and returns `size`; -1 when
// nothing could be taken (no stream, no bytes, out of memory).
std::int64_t appendToResource(const clap_ostream* stream, const void* buffer, std::uint64_t size) noexcept;

} // namespace zelvane
