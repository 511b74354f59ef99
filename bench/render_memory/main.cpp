// Renders a long generated file with the built zelvane-render, as a user
// runs it, and prints the program's peak memory and speed: a streamed render
// holds the same few megabytes however long the file. Run by hand:
//   build/release/bench/zelvane_render_memory [MINUTES [EFFECT [RENDERER]]]
// (default 30 minutes of stereo 32-bit float at 48 kHz through Cleanup).
// The files go into a folder of their own under the temporary folder and are
// removed afterwards.

#include "render/program/sound_file.h"
#include "render/program/temporary_file.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zelvane::bench {

namespace {

constexpr int kRate = 48000;
constexpr std::uint32_t kBlock = 4096;

// Speech-like material: a gliding tone in noise, different in each channel.
void writeProgramme(const std::string& path, double minutes) {
    TemporaryFile file(path);
    SoundFileWriter writer(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate);
    const auto frames = static_cast<std::uint64_t>(minutes * 60.0 * kRate);
    std::vector<float> left(kBlock), right(kBlock);
    std::uint32_t noise = 1;
    double phase = 0.0;
    for (std::uint64_t start = 0; start < frames; start += kBlock) {
        for (std::uint32_t t = 0; t < kBlock; ++t) {
            noise = noise * 1664525u + 1013904223u;
            const float hiss = float(noise >> 8) / float(1u << 24) - 0.5f;
            const double seconds = double(start + t) / kRate;
            phase += 2.0 * std::numbers::pi * (220.0 + 80.0 * std::sin(seconds)) / kRate;
            left[t] = 0.3f * float(std::sin(phase)) + 0.05f * hiss;
            right[t] = 0.3f * float(std::sin(1.5 * phase)) - 0.05f * hiss;
        }
        const float* block[2] = {left.data(), right.data()};
        writer.write(block, static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlock, frames - start)));
    }
    writer.finish();
}

int run(double minutes, const std::string& effect, const std::string& renderer) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelvane-render-memory-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "long.wav").string();
    const std::string output = (folder / "rendered.wav").string();
    writeProgramme(input, minutes);

    std::vector<std::string> arguments{renderer, "--quiet", "--effect", effect, input, output};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, renderer.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::filesystem::remove_all(folder);
        std::fprintf(stderr, "cannot start %s\n", renderer.c_str());
        return 1;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(folder);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", renderer.c_str(), status);
        return 1;
    }
    // ru_maxrss is in kilobytes on Linux.
    std::printf("%s, %.0f min of stereo float at 48 kHz: peak memory %.1f MB, %.1f s, %.0f times real time\n",
                effect.c_str(), minutes, double(usage.ru_maxrss) / 1024.0, seconds, minutes * 60.0 / seconds);
    return 0;
}

} // namespace

} // namespace zelvane::bench

int main(int argc, char** argv) {
    try {
        const double minutes = argc > 1 ? std::stod(argv[1]) : 30.0;
        const std::string effect = argc > 2 ? argv[2] : "cleanup";
        const std::string renderer = argc > 3 ? argv[3] : ZELVANE_RENDER_PATH;
        return zelvane::bench::run(minutes, effect, renderer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
