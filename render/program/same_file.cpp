#include "render/program/same_file.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace zelvane {

namespace {

// The folder resolved and the name, as the file would be created.
std::string placeOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) return path;
    return std::string(resolved) + "/" + name;
}

} // namespace

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    const bool firstExists = stat(first.c_str(), &a) == 0;
    const bool secondExists = stat(second.c_str(), &b) == 0;
    if (firstExists && secondExists) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (firstExists || secondExists) return false;
    return placeOf(first) == placeOf(second);
}

} // namespace zelvane
