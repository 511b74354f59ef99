/*
 * Returns the first line of the first of two machine-id files that holds a non-empty one; else
 * empty.
 */
#include "editor_process/machine_id.h"

#include <fstream>

namespace zelvane::platform {

std::string machineId() {
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        std::ifstream file(path);
        std::string id;
        if (std::getline(file, id) && !id.empty()) return id;
    }
    return {};
}

} // namespace zelvane::platform
