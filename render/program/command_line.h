#pragma once

#include "render/program/sound_files/sound_file.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zelvane {

// What the command line asks for, as typed; names and values are checked
// against the plug-in later.
struct RenderRequest {
    bool help = false;
    bool version = false;
    bool listEffects = false;
    bool listParams = false;
    bool quiet = false;
    bool compensateLatency = true;
    std::string pluginPath;
    std::string effect;
    // name or id, value text; in the order given.
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::int16_t> notes;
    std::string statePath;
    std::string saveStatePath;
    SampleFormat format = SampleFormat::AsInput;
    std::string inputPath;
    std::string outputPath;
};

// Throws a RenderError for an unknown option, a missing or malformed
// argument or a wrong number of files.
RenderRequest parseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
const char* usageText();

// The one line shown for a command line without arguments.
const char* usageLine();

} // namespace zelvane
