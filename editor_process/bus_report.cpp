/*
 * Turns a bus report into one text line and parses it back. Two name tables list the names in the
 * enumerators' order, so an enum value indexes its name, and a name's offset in its table casts
 * back to the enum. Parsing splits the line at its first two spaces and keeps everything after the
 * second as the address.
 */
#include "editor_process/bus_report.h"

#include <algorithm>
#include <array>

namespace zelvane::platform {

namespace {

// The order must match Bus's enumerators, because the enum value is the index.
constexpr std::array<std::string_view, 3> kBusNames = {"session", "accessibility", "system"};
constexpr std::array<std::string_view, 3> kAnswerNames = {"answers", "silent", "none"};

} // namespace

std::string reportLine(const BusReport& report) {
    return std::string(kBusNames[static_cast<std::size_t>(report.bus)]) + " " +
           std::string(kAnswerNames[static_cast<std::size_t>(report.answer)]) + " " + report.address + "\n";
}

std::optional<BusReport> parseReport(std::string_view line) {
    const std::size_t first = line.find(' ');
    // For example, "system none x" has its spaces at 6 and 11, giving the address "x". A line with
    // fewer than two spaces gives no report.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto bus = std::find(kBusNames.begin(), kBusNames.end(), line.substr(0, first));
    const auto answer =
        std::find(kAnswerNames.begin(), kAnswerNames.end(), line.substr(first + 1, second - first - 1));
    // An unknown bus or answer name gives no report. An empty address is kept, so "session none "
    // parses.
    if (bus == kBusNames.end() || answer == kAnswerNames.end()) return std::nullopt;
    return BusReport{static_cast<Bus>(bus - kBusNames.begin()),
                     static_cast<BusAnswer>(answer - kAnswerNames.begin()),
                     std::string(line.substr(second + 1))};
}

} // namespace zelvane::platform
