// Renders a long generated file with the built zelvane-render, as a user
// runs it, and prints the program's peak memory and speed: a streamed render
// holds the same few megabytes however long the file. Then the same file
// through a pipe, with a chunk of JUNK_MIB MiB before its sound as recorders
// pad one: such a chunk is passed over as it comes, neither held nor slower
// to pass than to read. Run by hand:
//   build/release/bench/zelvane_render_memory [MINUTES [EFFECT [RENDERER [JUNK_MIB]]]]
// (default 30 minutes of stereo 32-bit float at 48 kHz through Cleanup, and
// 200 MiB of JUNK). The files go into a folder of their own under the
// temporary folder and are removed afterwards.

#include "render/program/sound_files/chunk_container.h"
#include "render/program/sound_files/sound_file.h"
#include "render/program/temporary_file.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The same file with a JUNK chunk of `junkBytes` zero bytes before its data
// chunk, its RIFF size left as it was: a pipe's reader never looks at it.
void writeWithJunk(const std::string& from, const std::string& to, std::uint32_t junkBytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> header(4096);
    in.read(header.data(), std::ssize(header));
    const std::string data = "data";
    const std::size_t dataAt = static_cast<std::size_t>(
        std::search(header.begin(), header.end(), data.begin(), data.end()) - header.begin());
    std::ofstream out(to, std::ios::binary);
    out.write(header.data(), std::streamsize(dataAt));
    unsigned char junk[8] = {'J', 'U', 'N', 'K'};
    putNumber32(junk + 4, junkBytes, ByteOrder::LittleEndian);
    out.write(reinterpret_cast<const char*>(junk), sizeof junk);
    const std::vector<char> zeros(1 << 20);
    for (std::uint32_t left = junkBytes; left > 0;) {
        const std::uint32_t step = std::min<std::uint32_t>(left, std::uint32_t(zeros.size()));
        out.write(zeros.data(), step);
        left -= step;
    }
    if (junkBytes % 2 != 0) out.put('\0');
    out.write(header.data() + dataAt, in.gcount() - std::streamsize(dataAt));
    out << in.rdbuf();
}

struct Measured {
    bool succeeded = false;
    double seconds = 0.0;
    double peakMegabytes = 0.0;
};

// Runs a command line through /bin/sh; the peak memory is the largest of it
// and every process it waited for.
Measured measure(const std::string& command) {
    std::vector<std::string> arguments{"/bin/sh", "-c", command};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    // ru_maxrss is in kilobytes on Linux.
    return {.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0,
            .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            .peakMegabytes = double(usage.ru_maxrss) / 1024.0};
}

int run(double minutes, const std::string& effect, const std::string& renderer, double junkMib) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelvane-render-memory-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "long.wav").string();
    const std::string padded = (folder / "padded.wav").string();
    const std::string output = (folder / "rendered.wav").string();
    writeProgramme(input, minutes);
    const auto junkBytes = static_cast<std::uint32_t>(junkMib * 1024.0 * 1024.0);
    writeWithJunk(input, padded, junkBytes);
    const std::string render = "'" + renderer + "' --quiet --effect " + effect + " ";
    const Measured byName = measure(render + "'" + input + "' '" + output + "'");
    const Measured piped = measure("cat '" + padded + "' | " + render + "- '" + output + "'");
    std::filesystem::remove_all(folder);
    if (!byName.succeeded || !piped.succeeded) {
        std::fprintf(stderr, "%s failed\n", renderer.c_str());
        return 1;
    }
    std::printf("%s, %g min of stereo float at 48 kHz: peak memory %.1f MB, %.1f s, %.0f times real time\n",
                effect.c_str(), minutes, byName.peakMegabytes, byName.seconds,
                minutes * 60.0 / byName.seconds);
    std::printf("the same through a pipe after %g MiB of JUNK: peak memory %.1f MB, %.1f s\n", junkMib,
                piped.peakMegabytes, piped.seconds);
    return 0;
}

} // namespace

} // namespace zelvane::bench

int main(int argc, char** argv) {
    try {
        const double minutes = argc > 1 ? std::stod(argv[1]) : 30.0;
        const std::string effect = argc > 2 ? argv[2] : "cleanup";
        const std::string renderer = argc > 3 ? argv[3] : ZELVANE_RENDER_PATH;
        const double junkMib = argc > 4 ? std::stod(argv[4]) : 200.0;
        return zelvane::bench::run(minutes, effect, renderer, junkMib);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
