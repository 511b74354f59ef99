// zelvane-render: renders a sound file through one effect of zelvane.clap,
// loaded by path through its clap_entry as a host loads it.

#include "render/clap_library.h"
#include "render/effect_catalog.h"
#include "render/effect_renders.h"
#include "render/effect_session.h"
#include "render/printable_text.h"
#include "render/render_error.h"
#include "render/program/command_line.h"
#include "render/program/ending_signal_cleanup.h"
#include "render/program/plugin_search.h"
#include "render/program/progress_bar.h"
#include "render/program/same_file.h"
#include "render/program/saved_state_check.h"
#include "render/program/sound_files/sound_file.h"
#include "render/program/standard_descriptors.h"
#include "render/program/state_owner.h"
#include "render/program/temporary_file.h"
#include "render/program/whole_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelvane {

namespace {

// Renders shorter than this finish before a progress bar is worth reading.
constexpr double kProgressSeconds = 5.0;
// Stepped parameters with more options are listed by their ends.
constexpr std::size_t kListedOptions = 12;

// A listing whose text is lost (a full disk, standard output closed or a
// pipe whose reader has gone) is no success: a script would take what
// reached it for the whole list.
RenderError standardOutputLost() {
    return RenderError(RenderFailure::Output,
                       std::string("cannot write to standard output: ") + std::strerror(errno));
}

void print(const char* text) {
    if (std::fputs(text, stdout) == EOF) throw standardOutputLost();
}

// A line on standard output, whatever the plug-in put in it shown plainly.
void printLine(const std::string& line) { print((escapedControls(line) + "\n").c_str()); }

// What is still buffered is written out before the listing counts as done.
int listed() {
    if (std::fflush(stdout) == EOF) throw standardOutputLost();
    return 0;
}

// A line of this program on standard error, a file's text in it shown plainly.
void sayOnStandardError(const std::string& line) {
    std::fprintf(stderr, "zelvane-render: %s\n", escapedControls(line).c_str());
}

void warn(const std::string& line) { sayOnStandardError("warning: " + line); }

// The text followed by spaces up to `width` bytes, as a column.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

void printEffects(const std::vector<EffectListing>& effects) {
    for (const EffectListing& effect : effects) printLine(padded(effect.shortName, 22) + " " + effect.name);
}

std::string joined(const std::vector<std::string>& texts, const char* separator) {
    std::string all;
    for (const std::string& text : texts) all += (all.empty() ? "" : separator) + text;
    return all;
}

void printParams(const ParamCatalog& params) {
    for (const ParamListing& param : params.all()) {
        const clap_param_info& info = param.info;
        const std::string start =
            padded(cutName(param.path), 28) + " id " + padded(std::to_string(info.id), 10) + " ";
        if (param.stepped()) {
            std::vector<std::string> options;
            for (double value = info.min_value; value <= info.max_value; value += 1.0) {
                options.push_back(params.textOf(param, value));
            }
            // A long run of steps reads better as its ends.
            const std::string choices = options.size() > kListedOptions
                                            ? options.front() + " to " + options.back() + " in whole steps"
                                            : "one of: " + joined(options, ", ");
            printLine(start + choices + "; default " + params.textOf(param, info.default_value));
        } else {
            const std::vector<std::string> units = params.unitsOf(param);
            printLine(start + params.textOf(param, info.min_value) + " to " +
                      params.textOf(param, info.max_value) + "; default " +
                      params.textOf(param, info.default_value) + "; unit " +
                      (units.empty() ? "none" : joined(units, ", ")));
        }
    }
}

std::vector<ParamChange> settingsOf(const RenderRequest& request, const ParamCatalog& params) {
    std::vector<ParamChange> changes;
    for (const NamedSetting& setting : request.settings) changes.push_back(changeOf(params, setting));
    return changes;
}

// Integer samples beyond full scale were clipped: said as sox says it, the
// render still a success.
void warnOfClipping(const SoundFileWriter& output, const std::string& path, int format) {
    if (output.clippedSamples() == 0) return;
    char peak[32];
    std::snprintf(peak, sizeof peak, "%+.2f", 20.0 * std::log10(double(output.peak())));
    warn(std::to_string(output.clippedSamples()) + " samples clipped in " + path + " (peak " + peak +
         " dBFS); " +
         (holdsFloatSamples(format)
              ? "--format float keeps them"
              : "a .wav or .aiff output with --format float keeps them, or a lower level "
                "avoids them"));
}

// A cut file renders what it holds; the user hears of what is missing.
void warnOfAShortInput(const SoundFileReader& input, const std::string& path) {
    const std::optional<std::uint64_t> announced = input.announcedFrames();
    if (!announced || *announced <= input.framesRead()) return;
    warn(path + " announces " + std::to_string(*announced) + " frames but holds " +
         std::to_string(input.framesRead()) + "; the file is cut short");
}

// A file in place whose folder could not be synced: the work is done.
void warnOfFolderNotSynced(const TemporaryFile& file) {
    if (!file.warning().empty()) warn(file.warning());
}

void renderFile(EffectSession& session, const RenderRequest& request, RenderOptions& options) {
    // The output is created before a sample is read, so that a path it
    // cannot have is refused before the work rather than after it.
    TemporaryFile outputFile(request.outputPath);
    SoundFileReader input(request.inputPath);
    const int format =
        formatHolding(request.outputPath, outputFormat(request.outputPath, input.format(), request.format),
                      input.channelCount(), input.knownFrames());
    SoundFileWriter output(outputFile, format, input.channelCount(), input.sampleRate());
    const double seconds = double(input.expectedFrames()) / input.sampleRate();
    ProgressBar bar(stderr, !request.quiet && isatty(fileno(stderr)) && seconds > kProgressSeconds);
    options.progress = [&bar](std::uint64_t done, std::uint64_t total) { bar.update(done, total); };
    session.render(input, output, input.sampleRate(), options);
    bar.finish();
    output.finish();
    warnOfFolderNotSynced(outputFile);
    warnOfAShortInput(input, request.inputPath);
    warnOfClipping(output, request.outputPath, format);
}

// The preset written after a render would replace the output or the input
// it was rendered from.
void refuseAPresetOverTheRender(const RenderRequest& request) {
    if (request.saveStatePath.empty() || request.inputPath.empty()) return;
    if (sameFile(request.saveStatePath, request.outputPath)) {
        throw RenderError(RenderFailure::Usage, "OUTPUT and --save-state name the same file, " +
                                                    request.saveStatePath +
                                                    ": give the preset a name of its own");
    }
    if (sameFile(request.saveStatePath, request.inputPath)) {
        throw RenderError(RenderFailure::Usage, "--save-state names the input, " + request.saveStatePath +
                                                    ": give the preset a name of its own");
    }
}

// The preset, written once OUTPUT is in place: a failure now says so, or a
// script would take the render for undone.
void savePreset(TemporaryFile& file, const std::vector<std::uint8_t>& state, const RenderRequest& request) {
    const bool rendered = !request.inputPath.empty();
    // A new OUTPUT can turn out to be the preset's file only once it exists
    // (under another name on a case-insensitive file system).
    if (rendered && sameFile(request.saveStatePath, request.outputPath)) {
        throw RenderError(RenderFailure::Usage, request.outputPath +
                                                    " is in place, but --save-state names it too, as " +
                                                    request.saveStatePath + ": the preset was not saved");
    }
    try {
        writeWholeFile(file, state);
    } catch (const RenderError& error) {
        if (!rendered) throw;
        throw RenderError(error.failure,
                          request.outputPath + " is in place, but the preset was not saved: " + error.what());
    }
    warnOfFolderNotSynced(file);
}

int run(const RenderRequest& request) {
    if (request.help) {
        print(usageText());
        return listed();
    }
    if (request.version) {
        print("zelvane-render " ZELVANE_VERSION "\n");
        return listed();
    }
    const std::string pluginPath = pluginToLoad(request.pluginPath);
    std::unique_ptr<ClapLibrary> library;
    try {
        library = std::make_unique<ClapLibrary>(pluginPath);
    } catch (const std::exception& error) {
        throw RenderError(RenderFailure::Plugin, error.what());
    }
    const clap_plugin_factory* factory = library->initFactory();
    if (factory == nullptr)
        throw RenderError(RenderFailure::Plugin, pluginPath + " offers no plug-in factory");
    const std::vector<EffectListing> effects = listEffects(*factory);
    if (request.listEffects) {
        printEffects(effects);
        return listed();
    }
    if (request.effect.empty()) {
        throw RenderError(RenderFailure::Usage, "name an effect with --effect (--list shows them)");
    }
    const EffectListing& effect = findEffect(effects, request.effect);
    EffectSession session(*factory, effect.id);
    if (request.listParams) {
        printParams(session.params());
        return listed();
    }

    const bool renders = !request.inputPath.empty();
    if (!renders && request.saveStatePath.empty()) {
        throw RenderError(RenderFailure::Usage, "give an input and an output file (--help shows how)");
    }
    if (!request.notes.empty() && !session.takesNotes()) {
        throw RenderError(RenderFailure::Usage, effect.shortName + " takes no notes");
    }
    // A preset's path is refused before a render too, not after it.
    refuseAPresetOverTheRender(request);
    std::optional<TemporaryFile> stateFile;
    if (!request.saveStatePath.empty()) {
        stateFile.emplace(request.saveStatePath,
                          [&request] { checkReplaceableByState(request.saveStatePath); });
    }
    if (!request.statePath.empty()) {
        const std::vector<std::uint8_t> state = readWholeFile(request.statePath, kLargestSavedState);
        // The plug-in falls back on its defaults for a state it cannot use
        // and stays silent, as a host wants; a user is told.
        // Compared with the effect's own state: three effects name their
        // state otherwise than their descriptor.
        checkSavedState(state, session.saveState(), effect.shortName, request.statePath,
                        [&](const std::string& stateName) {
                            return effectSavingStatesNamed(*factory, effects, stateName);
                        });
        session.loadState(state);
    }
    RenderOptions options;
    options.changes = settingsOf(request, session.params());
    options.notes = request.notes;
    options.compensateLatency = request.compensateLatency;
    session.setParams(options.changes);

    if (renders) renderFile(session, request, options);
    if (stateFile) savePreset(*stateFile, session.saveState(), request);
    return 0;
}

} // namespace

} // namespace zelvane

int main(int argc, char** argv) {
    if (!zelvane::holdClosedStandardDescriptors()) {
        zelvane::sayOnStandardError(std::string("cannot open /dev/null in place of a closed standard "
                                                "input, output or error: ") +
                                    std::strerror(errno));
        return static_cast<int>(zelvane::RenderFailure::Output);
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::fputs(zelvane::usageLine(), stderr);
        return static_cast<int>(zelvane::RenderFailure::Usage);
    }
    zelvane::removeTemporaryFilesOnSignals();
    try {
        return zelvane::run(zelvane::parseCommandLine(arguments));
    } catch (const zelvane::RenderError& error) {
        zelvane::sayOnStandardError(error.what());
        return static_cast<int>(error.failure);
    } catch (const std::exception& error) {
        zelvane::sayOnStandardError(error.what());
        return 1;
    }
}
