#include "render/param_catalog.h"

#include "render/nearest_names.h"
#include "render/render_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace zelvane {

namespace {

// Host values sampled across a range to learn its texts: enough to meet
// every unit of a range that switches units part way (Hz to kHz).
constexpr int kTextSamples = 200;
// Stepped parameters with more options than this have numbers for texts.
constexpr double kMostOptions = 256;

std::string trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

bool sameWord(std::string_view a, std::string_view b) { return lowerCase(a) == lowerCase(b); }

std::string idText(clap_id id) { return std::to_string(id); }

std::optional<clap_id> parseId(std::string_view key) {
    int base = 10;
    if (key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X')) {
        key.remove_prefix(2);
        base = 16;
    }
    clap_id id = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id, base);
    if (error != std::errc() || end != key.data() + key.size() || key.empty()) return std::nullopt;
    return id;
}

} // namespace

LeadingNumber leadingNumber(std::string_view text) {
    std::size_t end = 0;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    const std::size_t digitsStart = end;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    if (end == digitsStart) return {};
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) ++exponent;
        if (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') {
            end = exponent;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        }
    }
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto [stop, error] = std::from_chars(first, text.data() + end, value);
    if (error != std::errc() || stop != text.data() + end || !std::isfinite(value)) return {};
    return {value, end};
}

ParamCatalog::ParamCatalog(const clap_plugin& plugin, const clap_plugin_params& params)
    : plugin_(plugin), table_(params) {
    for (std::uint32_t i = 0; i < table_.count(&plugin_); ++i) {
        ParamListing listing{};
        if (!table_.get_info(&plugin_, i, &listing.info)) continue;
        listing.info.name[CLAP_NAME_SIZE - 1] = '\0';
        listing.info.module[CLAP_PATH_SIZE - 1] = '\0';
        const std::string module = listing.info.module;
        listing.path = module.empty() ? std::string(listing.info.name) : module + "/" + listing.info.name;
        params_.push_back(listing);
    }
}

const ParamListing& ParamCatalog::find(std::string_view key) const {
    if (const std::optional<clap_id> id = parseId(key)) {
        for (const ParamListing& param : params_) {
            if (param.info.id == *id) return param;
        }
    }
    const std::string wanted = lowerCase(key);
    std::vector<const ParamListing*> matches;
    for (const ParamListing& param : params_) {
        const std::string path = lowerCase(param.path);
        // A whole path, or its end from a '/' on: "smoothing" or "peaks/smoothing".
        const bool tail = path.size() > wanted.size() && path.ends_with(wanted) &&
                          path[path.size() - wanted.size() - 1] == '/';
        if (path == wanted || tail) matches.push_back(&param);
    }
    if (matches.size() == 1) return *matches.front();
    if (matches.size() > 1) {
        std::string names;
        for (const ParamListing* param : matches) {
            names += (names.empty() ? "" : ", ") + param->path + " (id " + idText(param->info.id) + ")";
        }
        throw RenderError(RenderFailure::Usage,
                          "parameter \"" + std::string(key) + "\" is ambiguous: name one of " + names);
    }
    throw RenderError(RenderFailure::Usage, "unknown parameter \"" + std::string(key) + "\"" +
                                                didYouMean(nearestPaths(key)) +
                                                " (--list-params shows them all)");
}

std::vector<std::string> ParamCatalog::nearestPaths(std::string_view key) const {
    // A name typed without its module is held against the names; the
    // suggestions are the paths that name the parameters.
    std::vector<std::string> candidates;
    for (const ParamListing& param : params_) {
        candidates.push_back(param.path);
        candidates.push_back(param.info.name);
    }
    std::vector<std::string> paths;
    for (const std::string& near : nearestNames(key, candidates)) {
        for (const ParamListing& param : params_) {
            if ((param.path == near || param.info.name == near) &&
                std::find(paths.begin(), paths.end(), param.path) == paths.end()) {
                paths.push_back(param.path);
            }
        }
    }
    return paths;
}

std::string ParamCatalog::textOf(const ParamListing& param, double value) const {
    char text[CLAP_NAME_SIZE]{};
    if (!table_.value_to_text(&plugin_, param.info.id, value, text, sizeof text)) return {};
    text[sizeof text - 1] = '\0';
    return text;
}

std::vector<std::string> ParamCatalog::sampledTexts(const ParamListing& param) const {
    const double low = param.info.min_value;
    const double high = param.info.max_value;
    std::vector<std::string> texts;
    if (param.stepped() && high - low <= kMostOptions) {
        for (double value = low; value <= high; value += 1.0) texts.push_back(textOf(param, value));
        return texts;
    }
    for (int i = 0; i <= kTextSamples; ++i)
        texts.push_back(textOf(param, low + (high - low) * i / kTextSamples));
    return texts;
}

std::vector<std::string> ParamCatalog::unitsOf(const ParamListing& param) const {
    std::vector<std::string> units;
    for (const std::string& text : sampledTexts(param)) {
        const LeadingNumber number = leadingNumber(text);
        if (number.length == 0) continue;
        const std::string unit = trimmed(std::string_view(text).substr(number.length));
        if (!unit.empty() && std::find(units.begin(), units.end(), unit) == units.end())
            units.push_back(unit);
    }
    return units;
}

std::vector<std::string> ParamCatalog::wordsOf(const ParamListing& param) const {
    std::vector<std::string> words;
    for (const std::string& text : sampledTexts(param)) {
        if (!text.empty() && leadingNumber(text).length == 0 &&
            std::find(words.begin(), words.end(), text) == words.end()) {
            words.push_back(text);
        }
    }
    return words;
}

double ParamCatalog::valueOfText(const ParamListing& param, std::string_view given) const {
    const std::string text = trimmed(given);
    const std::string name = "\"" + param.path + "\"";
    const double low = param.info.min_value;
    const double high = param.info.max_value;

    // The plug-in's own texts first: a stepped option may well be a number.
    if (param.stepped() && high - low <= kMostOptions) {
        for (double value = low; value <= high; value += 1.0) {
            if (sameWord(textOf(param, value), text)) return value;
        }
    }
    const std::vector<std::string> words = wordsOf(param);
    const LeadingNumber number = leadingNumber(text);
    if (number.length == 0) {
        const auto word =
            std::find_if(words.begin(), words.end(), [&](const std::string& w) { return sameWord(w, text); });
        std::string known;
        for (const std::string& w : words) known += (known.empty() ? "" : ", ") + w;
        if (word == words.end()) {
            throw RenderError(RenderFailure::Usage,
                              "\"" + text + "\" is no value of " + name +
                                  (known.empty() ? ": give a number" : ": give a number or one of " + known));
        }
        double value = 0.0;
        if (!table_.text_to_value(&plugin_, param.info.id, word->c_str(), &value)) {
            throw RenderError(RenderFailure::Usage, "the plug-in cannot read \"" + text + "\" for " + name);
        }
        return value;
    }

    const std::string unit = trimmed(std::string_view(text).substr(number.length));
    if (!unit.empty()) {
        const std::vector<std::string> units = unitsOf(param);
        if (std::find(units.begin(), units.end(), unit) == units.end()) {
            std::string known;
            for (const std::string& u : units) known += (known.empty() ? "" : ", ") + u;
            throw RenderError(RenderFailure::Usage,
                              "\"" + unit + "\" is no unit of " + name +
                                  (known.empty() ? ": give a plain number" : ": its units are " + known));
        }
    }
    double value = 0.0;
    if (param.stepped()) {
        value = number.value;
        if (value != std::round(value)) {
            throw RenderError(RenderFailure::Usage, name + " takes whole numbers, not " + text);
        }
    } else if (!table_.text_to_value(&plugin_, param.info.id, text.c_str(), &value) ||
               !std::isfinite(value)) {
        throw RenderError(RenderFailure::Usage, "the plug-in cannot read \"" + text + "\" for " + name);
    }
    // Host values of range parameters are positions in [0, 1]; a hair past
    // an end is the rounding of a text at that end.
    constexpr double kSlack = 1e-9;
    if (value < low - kSlack || value > high + kSlack) {
        throw RenderError(RenderFailure::Usage, text + " is out of range for " + name + ": " +
                                                    textOf(param, low) + " to " + textOf(param, high));
    }
    // A stepped option shown as another number ("8" iterations at 3) is
    // named by its text alone: a bare 3 would mean 8.
    if (param.stepped() && leadingNumber(textOf(param, value)).length != 0) {
        std::string options;
        for (double option = low; option <= high && high - low <= kMostOptions; option += 1.0) {
            options += (options.empty() ? "" : ", ") + textOf(param, option);
        }
        throw RenderError(RenderFailure::Usage,
                          "\"" + text + "\" is no value of " + name + ": one of " + options);
    }
    return std::clamp(value, low, high);
}

} // namespace zelvane
