#include "render/program/same_file.h"

#include <sys/stat.h>

namespace zelvane {

namespace {

// The folder a file is (or would be) created in, as the system finds it,
// and the file's name there.
struct Place {
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

Place placeOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat status {};
    Place place;
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
    place.found = stat(folder.c_str(), &status) == 0;
    place.device = status.st_dev;
    place.inode = status.st_ino;
    return place;
}

} // namespace

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    const bool firstExists = stat(first.c_str(), &a) == 0;
    const bool secondExists = stat(second.c_str(), &b) == 0;
    if (firstExists && secondExists) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (firstExists || secondExists) return false;
    // Folders compared by what they are, not by their paths: a bind mount
    // shows one folder under two paths that resolve apart.
    const Place firstPlace = placeOf(first);
    const Place secondPlace = placeOf(second);
    if (!firstPlace.found || !secondPlace.found) return first == second;
    return firstPlace.device == secondPlace.device && firstPlace.inode == secondPlace.inode &&
           firstPlace.name == secondPlace.name;
}

} // namespace zelvane
