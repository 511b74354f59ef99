/*
 * Turns the program's arguments into a RenderRequest in one pass: words not starting with a dash,
 * a lone dash and everything after -- are files, and each option sets its field, taking its value
 * inline after = or from the next argument. After the pass it checks that there are no files or
 * exactly two, and that a listing comes without files or --save-state. Every refusal is a
 * RenderError of the Usage failure that names what was wrong, and no name or value is checked
 * against the plug-in here.
 */
#include "render/program/command_line.h"

#include "render/nearest_names.h"
#include "render/render_error.h"

#include <charconv>

namespace zelvane {

namespace {

// Keys of the MIDI note range.
constexpr int kHighestKey = 127;

// Every refusal in this file is built here, so each one carries RenderFailure::Usage.
RenderError usage(const std::string& message) { return RenderError(RenderFailure::Usage, message); }

// Splits at each comma and reads each piece as a whole decimal key, so "60,64,67" gives 60, 64 and
// 67. An empty text, an empty piece ("60,,64" or a trailing comma), "+60", "60x", a negative key
// or one past 127 refuses the whole text.
std::vector<std::int16_t> parseNotes(const std::string& text) {
    std::vector<std::int16_t> notes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int key = -1;
        // On failure from_chars leaves key as it was, and an end short of the piece's end marks
        // characters left over after the number.
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), key);
        if (item.empty() || error != std::errc() || end != item.data() + item.size() || key < 0 ||
            key > kHighestKey) {
            throw usage("--notes takes MIDI keys from 0 to 127 separated by commas, as in 60,64,67; not \"" +
                        text + "\"");
        }
        notes.push_back(static_cast<std::int16_t>(key));
        // The last piece has no comma after it, which ends the list.
        if (comma == std::string::npos) return notes;
        start = comma + 1;
    }
}

// Only these exact, case-sensitive spellings are taken; when --format is not given, the request
// keeps AsInput.
SampleFormat parseFormat(const std::string& text) {
    if (text == "float") return SampleFormat::Float;
    if (text == "24") return SampleFormat::Pcm24;
    if (text == "16") return SampleFormat::Pcm16;
    throw usage("--format takes float, 24 or 16; not \"" + text + "\"");
}

// Only the long spellings are listed, for the nearest-name hint given with an unknown option, so a
// new option belongs here as well as in the chain of branches below.
const std::vector<std::string> kOptions = {
    "--help",  "--list",       "--list-params", "--effect", "--set",
    "--state", "--save-state", "--format",      "--notes",  "--no-latency-compensation",
    "--quiet", "--plugin",     "--version",
};

} // namespace

RenderRequest parseCommandLine(const std::vector<std::string>& arguments) {
    RenderRequest request;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        // A lone dash is a file, standard input where it is INPUT; -- makes every later argument a
        // file, even one that starts with a dash.
        if (option.size() < 2 || option[0] != '-' || option == "--") {
            if (option == "--") {
                files.insert(files.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             arguments.end());
                break;
            }
            files.push_back(option);
            continue;
        }
        // "--option=value" and "--option value" alike.
        std::string value;
        bool inlineValue = false;
        // Only long options split at the first =: "--set=semitones=7" gives option --set and value
        // semitones=7, while "-e=x" stays whole and is refused as unknown.
        if (const std::size_t equals = option.find('=');
            equals != std::string::npos && option.starts_with("--")) {
            value = option.substr(equals + 1);
            option.resize(equals);
            inlineValue = true;
        }
        // Called only by options that take a value; without an inline value it consumes the next
        // argument whatever that looks like, so "--notes -1" hands -1 to parseNotes.
        auto argument = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= arguments.size()) throw usage(option + " needs a value");
            return arguments[++i];
        };
        // Flags only set their field. An option with a value that is given twice keeps its last
        // value, while each --set is appended.
        if (option == "--help" || option == "-h") {
            request.help = true;
        } else if (option == "--version") {
            request.version = true;
        } else if (option == "--list") {
            request.listEffects = true;
        } else if (option == "--list-params") {
            request.listParams = true;
        } else if (option == "--quiet" || option == "-q") {
            request.quiet = true;
        } else if (option == "--no-latency-compensation") {
            request.compensateLatency = false;
        } else if (option == "--effect" || option == "-e") {
            request.effect = argument();
        } else if (option == "--plugin") {
            request.pluginPath = argument();
        } else if (option == "--state") {
            request.statePath = argument();
        } else if (option == "--save-state") {
            request.saveStatePath = argument();
        } else if (option == "--format") {
            request.format = parseFormat(argument());
        } else if (option == "--notes") {
            request.notes = parseNotes(argument());
        } else if (option == "--set" || option == "-s") {
            const std::string setting = argument();
            // Splits at the first =, so a value may hold = or be empty ("mix="), but the name may
            // not be empty ("=5").
            const std::size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw usage("--set takes NAME=VALUE, as in semitones=7; not \"" + setting + "\"");
            }
            request.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else {
            // Also reached by a single-dash word not matched above, such as -x.
            throw usage("unknown option " + option + didYouMean(nearestNames(option, kOptions)) +
                        " (--help lists them)");
        }
    }
    // No files passes here; what a request without them can do is left to the caller.
    if (files.size() == 2) {
        request.inputPath = files[0];
        request.outputPath = files[1];
        // A render is written beside OUTPUT and put in place whole, which
        // standard output cannot take.
        if (request.outputPath == "-") {
            throw usage("OUTPUT must be a file, not - (standard output): name the file to write, "
                        "./- for one named -");
        }
    } else if (files.size() == 1) {
        throw usage("give an output file after the input " + files[0]);
    } else if (!files.empty()) {
        std::string named;
        // Joins the files with commas for the message, as in "a, b, c".
        for (const std::string& file : files) named += (named.empty() ? "" : ", ") + file;
        throw usage("give one input and one output file, not " + std::to_string(files.size()) + ": " + named);
    }
    // A listing writes no file: an OUTPUT or a preset named beside it would be
    // left as it was, as if written.
    for (const auto& [listing, option] :
         {std::pair{request.listEffects, "--list"}, std::pair{request.listParams, "--list-params"}}) {
        if (listing && (!files.empty() || !request.saveStatePath.empty())) {
            throw usage(std::string(option) +
                        " lists and writes nothing: give it without INPUT, OUTPUT and --save-state");
        }
    }
    return request;
}

// The --help text as one raw string; its option list describes the branches of parseCommandLine,
// so a change to one is a change to both.
const char* usageText() {
    return R"(Usage: zelvane-render --effect NAME [options] INPUT OUTPUT
Renders a sound file through one effect of zelvane.clap, loaded as a host loads it.

  --list                     the effects and their short names; it only lists:
                             no INPUT, OUTPUT or --save-state with it
  --effect, -e NAME          the effect, by short name (pitch-shifter) or id
  --list-params              the effect's parameters: range, default and unit;
                             as --list, no INPUT, OUTPUT or --save-state
  --set, -s NAME=VALUE       a parameter, by name (module/name where two share
                             one) or id; VALUE as the plug-in writes it, with
                             or without its unit, or a plain number; repeatable
  --state FILE               load a saved state first; --set changes it after.
                             A preset or a state a host saved, whole and of
                             this effect; any other file or CBOR map is refused
  --save-state FILE          write the effect's state after the settings
                             (alone, without INPUT and OUTPUT, writes a preset)
  --notes KEYS               MIDI keys held for the effects that take notes
  --format float|24|16       output samples (default: the input's)
  --no-latency-compensation  keep the plug-in's delay in the output
  --quiet, -q                no progress bar
  --plugin PATH              the zelvane.clap to load (default: the one beside
                             this program, else in ../lib/clap from it, in
                             CLAP_PATH, ~/.clap or /usr/lib/clap)
  --version                  the version of this program

INPUT and OUTPUT are WAV, FLAC or AIFF files, told apart by their names.
INPUT - reads standard input: WAV and AIFF come through a pipe whole; FLAC,
RF64 and CAF cannot and are refused (give them as files). OUTPUT is a file;
a link there is replaced by it, not written through (one to a
write-protected file or to one on a read-only file system is refused).
Mono files are rendered as dual mono and written back mono. The output is
aligned with the input and as long, with the effect's tail flushed through;
integer samples are rounded to the nearest step. An input cut short of the
frames its header announces renders what it holds, with a warning (a header
that leaves its length open, as written to a pipe, announces none). A WAV
past 4 GiB is written as RF64, but for ADPCM and GSM 6.10 samples, which
stay in a plain WAV up to 4 GiB; an AIFF past 2 GiB is refused.
It is written under a temporary name beside it, read back, synced to disk
and only then put in place, so OUTPUT holds the whole file or what it held
before. A failure or a signal that ends the program (Ctrl-C, SIGTERM,
SIGHUP, SIGQUIT, SIGPIPE and the rest) removes the temporary file; only
SIGKILL or a crash of the system leaves it. --save-state is refused where it
names INPUT or OUTPUT, and replaces only an earlier preset or an empty file.

Examples:
  zelvane-render --list
  zelvane-render -e pitch-shifter --list-params
  zelvane-render -e pitch-shifter --set semitones=7 --set "latency=5 ms" --set channels=mono in.wav out.wav
  zelvane-render -e frequency-snap --notes 60,64,67 in.wav out.wav
  zelvane-render -e cleanup --set mode=adaptive --format 24 in.wav out.flac
  zelvane-render -e octaver - out.wav < in.wav
  zelvane-render -e pitch-shifter --set semitones=-5 --save-state down.cbor
  zelvane-render -e pitch-shifter --state down.cbor --format float in.wav out.wav
)";
}

// A single line that carries its own closing newline.
const char* usageLine() {
    return "Usage: zelvane-render --effect NAME [options] INPUT OUTPUT (--help shows every option)\n";
}

} // namespace zelvane
