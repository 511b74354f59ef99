#pragma once

#include "plugin/clap_abi.h"
#include "vst3/vst3_abi.h"

namespace zelvane::vst3 {

// A host's IBStream seen as the CLAP stream the plug-in's state callbacks
// take. The host's answers are not trusted: a failed call, or a count
// outside what was asked, is a stream error for the plug-in.
class StreamBridge {
public:
    explicit StreamBridge(IBStream& stream);
    StreamBridge(const StreamBridge&) = delete;
    StreamBridge& operator=(const StreamBridge&) = delete;

    const clap_istream* input() const { return &input_; }
    const clap_ostream* output() const { return &output_; }

private:
    IBStream& stream_;
    clap_istream input_;
    clap_ostream output_;
};

} // namespace zelvane::vst3
