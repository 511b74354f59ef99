#pragma once

#include "plugin/clap_abi.h"
#include "vst3/vst3_abi.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace zelvane::vst3 {

// One report of a page edit for the host: a gesture's begin or end, or a
// value, already in VST3 terms.
struct ParamEdit {
    enum class Kind : std::uint8_t { Begin, Perform, End };
    Kind kind;
    ParamID id;
    ParamValue normalized;
};

// The plug-in's output events (gesture and value reports) on their way to
// the host's component handler, which may only be called on the main thread.
// One producer (the thread calling process or flush) and one consumer (the
// main thread); lock-free and allocation-free. When it is full the plug-in's
// push is refused, so the report stays due in the plug-in.
class EditQueue {
public:
    static constexpr std::size_t kCapacity = 1024;

    bool push(const ParamEdit& edit) noexcept {
        const std::size_t write = writeIndex_.load(std::memory_order_relaxed);
        if (write - readIndex_.load(std::memory_order_acquire) == kCapacity) return false;
        slots_[write % kCapacity] = edit;
        writeIndex_.store(write + 1, std::memory_order_release);
        return true;
    }

    // Hands every waiting edit to `deliver`, oldest first.
    template <class Deliver>
    void drain(Deliver&& deliver) {
        std::size_t read = readIndex_.load(std::memory_order_relaxed);
        const std::size_t end = writeIndex_.load(std::memory_order_acquire);
        for (; read != end; ++read) {
            deliver(slots_[read % kCapacity]);
            readIndex_.store(read + 1, std::memory_order_release);
        }
    }

    bool empty() const noexcept {
        return readIndex_.load(std::memory_order_acquire) == writeIndex_.load(std::memory_order_acquire);
    }

private:
    std::array<ParamEdit, kCapacity> slots_{};
    std::atomic<std::size_t> writeIndex_{0};
    std::atomic<std::size_t> readIndex_{0};
};

} // namespace zelvane::vst3
