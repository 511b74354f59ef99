// The lines the bus probe tells the editor's process what it found in: each
// report read back as written, and a line that is no report refused.
#include "editor_process/bus_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelvane::platform {
namespace {

struct WrittenReport {
    BusReport report;
    const char* line;
};

const WrittenReport kReports[] = {
    {{Bus::session, BusAnswer::answers, "unix:path=/run/user/1000/bus"},
     "session answers unix:path=/run/user/1000/bus\n"},
    {{Bus::accessibility, BusAnswer::silent, "unix:abstract=/tmp/dbus-x,guid=1f"},
     "accessibility silent unix:abstract=/tmp/dbus-x,guid=1f\n"},
    {{Bus::accessibility, BusAnswer::none, ""}, "accessibility none \n"},
    {{Bus::system, BusAnswer::none, "unix:path=/var/run/dbus/system_bus_socket"},
     "system none unix:path=/var/run/dbus/system_bus_socket\n"},
    // The address is the rest of the line, whatever it holds.
    {{Bus::session, BusAnswer::silent, "tcp:host=a b,port=1"}, "session silent tcp:host=a b,port=1\n"},
};

TEST(BusReport, IsOneLineReadBackAsWritten) {
    for (const WrittenReport& written : kReports) {
        SCOPED_TRACE(written.line);
        const std::string line = reportLine(written.report);
        EXPECT_EQ(line, written.line);
        const std::optional<BusReport> read = parseReport(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->bus, written.report.bus);
        EXPECT_EQ(read->answer, written.report.answer);
        EXPECT_EQ(read->address, written.report.address);
    }
}

TEST(BusReport, ALineThatIsNoReportIsRefused) {
    for (const char* line :
         {"", "session", "session answers", "bus answers unix:path=/x", "session answered unix:path=/x",
          "Session answers unix:path=/x", " session answers unix:path=/x"}) {
        EXPECT_FALSE(parseReport(line).has_value()) << '"' << line << '"';
    }
}

} // namespace
} // namespace zelvane::platform
