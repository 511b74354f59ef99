#pragma once

#include <cstdint>
#include <cstdio>

namespace zelvane {

// A one-line progress bar redrawn in place on a terminal, only when the
// percentage moves; erased when done. Silent when switched off.
class ProgressBar {
public:
    ProgressBar(std::FILE* terminal, bool shown) : out_(terminal), shown_(shown) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::uint64_t done, std::uint64_t total);
    void finish();

private:
    std::FILE* out_;
    bool shown_;
    int percent_ = -1;
};

} // namespace zelvane
