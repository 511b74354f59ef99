#pragma once

#include <atomic>

namespace zelvane {

// The meters' hand-shake between the page's side and the effect: an analysis
// is asked for, a block that ran one while it was wanted makes it ready, and
// the ready one is taken once. The only code that changes the two flags;
// lock-free, both flags read and written on the audio thread by the plug-in
// and from tests directly.
struct AnalysisRequest {
    std::atomic<bool> wanted{false};
    std::atomic<bool> ready{false};

    // Asks for a fresh analysis; one that is ready but not taken is dropped.
    void ask() {
        ready.exchange(false);
        wanted.exchange(true);
    }

    // After a block: an analysis it ran while one was wanted is ready.
    void blockDone(bool analysed) {
        if (wanted.load() && analysed) {
            wanted.exchange(false);
            ready.exchange(true);
        }
    }

    // After the ready analysis went to the page.
    void taken() {
        ready.exchange(false);
        wanted.exchange(false);
    }
};

} // namespace zelvane
