#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace zelvane {

// A pipe of its own that gives its reader the bytes already taken from a
// stream, then the rest of that stream unchanged, so that libsndfile reads
// a header checked first. A thread feeds it; it ends at the stream's end,
// on a read that fails, or once the reading end is closed, never waiting on
// a slow writer then.
class ReplayedStream {
public:
    // `closesInput`: the stream's descriptor is this object's to close.
    ReplayedStream(int input, bool closesInput, std::vector<unsigned char> start);
    ~ReplayedStream();
    ReplayedStream(const ReplayedStream&) = delete;
    ReplayedStream& operator=(const ReplayedStream&) = delete;

    // The reading end, open until this object goes.
    int descriptor() const { return readEnd_; }
    // The errno of a failed read of the stream, which ended the pipe early;
    // 0 where none failed.
    int failure() const { return failure_.load(); }
    // The bytes of the stream it has passed on after those taken first,
    // where it has reached the stream's end; none before that. Its reader
    // that meets the end of the pipe finds it set.
    std::optional<std::uint64_t> bytesAfterStart() const {
        if (!reachedEnd_.load()) return std::nullopt;
        return passed_.load();
    }

private:
    void feed();
    // Writes all of the bytes; false once the reading end is closed.
    bool writeAll(const unsigned char* bytes, std::size_t count);

    int input_;
    bool closesInput_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::vector<unsigned char> start_;
    std::atomic<int> failure_{0};
    std::atomic<std::uint64_t> passed_{0};
    std::atomic<bool> reachedEnd_{false};
    std::thread feeder_;
};

} // namespace zelvane
