#include "render/nearest_names.h"

#include <algorithm>
#include <numeric>

namespace zelvane {

namespace {

// Levenshtein distance, one row at a time.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::vector<std::string> nearestNames(std::string_view typed, const std::vector<std::string>& names,
                                      std::size_t limit) {
    const std::string key = lowerCase(typed);
    std::vector<std::pair<std::size_t, std::string>> close;
    for (const std::string& name : names) {
        const std::string candidate = lowerCase(name);
        const std::size_t distance = editDistance(key, candidate);
        const bool prefix = !key.empty() && candidate.starts_with(key);
        // A third of the longer name, at least two edits; a name the typed
        // text begins counts as closest.
        const std::size_t allowed = std::max<std::size_t>(2, std::max(key.size(), candidate.size()) / 3);
        if (prefix || distance <= allowed) close.emplace_back(prefix ? 0 : distance, name);
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> best;
    for (const auto& [distance, name] : close) {
        if (best.size() == limit) break;
        if (std::find(best.begin(), best.end(), name) == best.end()) best.push_back(name);
    }
    return best;
}

std::string didYouMean(const std::vector<std::string>& suggestions) {
    if (suggestions.empty()) return {};
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        if (i > 0) text += i + 1 == suggestions.size() ? " or " : ", ";
        text += suggestions[i];
    }
    return text + "?";
}

} // namespace zelvane
