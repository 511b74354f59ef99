#include "render/program/progress_bar.h"

#include <string>

namespace zelvane {

namespace {

constexpr int kWidth = 40;

} // namespace

void ProgressBar::update(std::uint64_t done, std::uint64_t total) {
    if (!shown_ || total == 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == percent_) return;
    percent_ = percent;
    const int filled = percent * kWidth / 100;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kWidth - filled), ' ');
    std::fprintf(out_, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(out_);
}

void ProgressBar::finish() {
    if (!shown_ || percent_ < 0) return;
    std::fprintf(out_, "\r%*s\r", kWidth + 8, "");
    std::fflush(out_);
    percent_ = -1;
}

} // namespace zelvane
