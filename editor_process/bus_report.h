#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvane::platform {

enum class Bus { session, accessibility, system };

enum class BusAnswer {
    answers,
    // Took the connection but has not answered within its time: stopped,
    // hung, or starting.
    silent,
    // Not there, refused us, or none is named.
    none,
};

// What the bus probe learnt of one bus, as it tells the editor's process:
// one line, "<bus> <answer> <address>\n", the address (no line break in it)
// the rest of the line, empty where none was found.
struct BusReport {
    Bus bus;
    BusAnswer answer;
    std::string address;
};
std::string reportLine(const BusReport& report);
// A line without its line break; none where it is no report.
std::optional<BusReport> parseReport(std::string_view line);

} // namespace zelvane::platform
