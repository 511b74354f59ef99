#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

// The names closest to a mistyped one, best first: at most `limit`, and only
// those within a few edits (case ignored), so a wild guess suggests nothing.
std::vector<std::string> nearestNames(std::string_view typed, const std::vector<std::string>& names,
                                      std::size_t limit = 3);

// "; did you mean a, b or c?", or nothing when there is no suggestion.
std::string didYouMean(const std::vector<std::string>& suggestions);

// Lower case, ASCII only: names are matched without regard to case.
std::string lowerCase(std::string_view text);

} // namespace zelvane
