// Renders a long generated file with the built zelvane-render, as a user
// runs it, and prints the program's peak memory and speed: a streamed render
// holds the same few megabytes however long the file. Then the same file
// with JUNK_MIB MiB more: through a pipe after a JUNK chunk before its sound,
// as recorders pad one, passed over as it comes, neither held nor slower to
// pass than to read; by name and through a pipe after as many fact chunks
// of 1 MiB, of which only the first is held; and by name followed by zeros
// past its RIFF chunk, as a preallocated recording ends, which its reading
// never walks. Run by hand:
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
#include <utility>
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

void writeZeros(std::ofstream& out, std::uint64_t count) {
    const std::vector<char> zeros(1 << 20);
    for (std::uint64_t left = count; left > 0;) {
        const auto step = static_cast<std::streamsize>(std::min<std::uint64_t>(left, zeros.size()));
        out.write(zeros.data(), step);
        left -= static_cast<std::uint64_t>(step);
    }
}

// The same file with `count` chunks `id` of `chunkBytes` zero bytes before
// its data chunk, its RIFF size left as it was: a pipe's reader never looks
// at it. A fact chunk's zeros count no frames.
void writeWithChunksBefore(const std::string& from, const std::string& to, const char* id,
                           std::uint32_t count, std::uint32_t chunkBytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> header(4096);
    in.read(header.data(), std::ssize(header));
    const std::string data = "data";
    const std::size_t dataAt = static_cast<std::size_t>(
        std::search(header.begin(), header.end(), data.begin(), data.end()) - header.begin());
    std::ofstream out(to, std::ios::binary);
    out.write(header.data(), std::streamsize(dataAt));
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char chunk[8] = {};
        std::copy_n(id, 4, chunk);
        putNumber32(chunk + 4, chunkBytes, ByteOrder::LittleEndian);
        out.write(reinterpret_cast<const char*>(chunk), sizeof chunk);
        writeZeros(out, chunkBytes + chunkBytes % 2);
    }
    out.write(header.data() + dataAt, in.gcount() - std::streamsize(dataAt));
    out << in.rdbuf();
}

// The same file followed by `tailBytes` zero bytes past its RIFF chunk.
void writeWithTail(const std::string& from, const std::string& to, std::uint64_t tailBytes) {
    std::filesystem::copy_file(from, to);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    writeZeros(out, tailBytes);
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
    const std::string described = (folder / "described.wav").string();
    const std::string trailed = (folder / "trailed.wav").string();
    const std::string output = (folder / "rendered.wav").string();
    writeProgramme(input, minutes);
    constexpr std::uint32_t kMebibyte = 1 << 20;
    const auto junkBytes = static_cast<std::uint32_t>(junkMib * kMebibyte);
    writeWithChunksBefore(input, padded, "JUNK", 1, junkBytes);
    writeWithChunksBefore(input, described, "fact", junkBytes / kMebibyte, kMebibyte);
    writeWithTail(input, trailed, junkBytes);
    const std::string render = "'" + renderer + "' --quiet --effect " + effect + " ";
    const auto byName = [&](const std::string& file) {
        return measure(render + "'" + file + "' '" + output + "'");
    };
    const auto piped = [&](const std::string& file) {
        return measure("cat '" + file + "' | " + render + "- '" + output + "'");
    };
    const std::pair<const char*, Measured> runs[] = {
        {"by name", byName(input)},
        {"through a pipe after a JUNK chunk of as many MiB", piped(padded)},
        {"by name after as many fact chunks of 1 MiB", byName(described)},
        {"through a pipe after them", piped(described)},
        {"by name followed by as many MiB of zeros", byName(trailed)},
    };
    std::filesystem::remove_all(folder);
    std::printf("%s, %g min of stereo float at 48 kHz, and %g MiB more:\n", effect.c_str(), minutes, junkMib);
    for (const auto& [name, measured] : runs) {
        if (!measured.succeeded) {
            std::fprintf(stderr, "%s failed %s\n", renderer.c_str(), name);
            return 1;
        }
        std::printf("  %-50s peak memory %6.1f MB, %6.2f s, %.0f times real time\n", name,
                    measured.peakMegabytes, measured.seconds, minutes * 60.0 / measured.seconds);
    }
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
