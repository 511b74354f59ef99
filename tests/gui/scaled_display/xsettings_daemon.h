#pragma once

#include <sys/types.h>

#include <string>

namespace zelvane::test {

// xsettingsd serving the settings of the display DISPLAY names, as a
// desktop's settings daemon does on a high-density screen: every GTK program
// started on that display from then on draws at `scale`, and those running
// follow a change. Started by this object, which waits until it serves;
// ended when it is destroyed, after which the display serves no settings
// again. Only one may run on a display. Main thread.
class XsettingsDaemon {
public:
    // Throws std::runtime_error when xsettingsd cannot start or never serves.
    explicit XsettingsDaemon(int scale);
    ~XsettingsDaemon();
    XsettingsDaemon(const XsettingsDaemon&) = delete;
    XsettingsDaemon& operator=(const XsettingsDaemon&) = delete;

    // Serves `scale` from now on, as a user's change in the desktop's settings.
    void setScale(int scale);

private:
    void writeSettings(int scale) const;
    // Ends xsettingsd, waits until the display serves no settings, and
    // removes the settings' folder.
    void stop();

    std::string folder;
    std::string settingsPath;
    pid_t pid = -1;
};

} // namespace zelvane::test
