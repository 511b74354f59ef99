#include "render/program/plugin_search.h"

#include "render/render_error.h"
#include "render/shared_library.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zelvane {

namespace {

constexpr const char* kPluginName = "zelvane.clap";

std::vector<std::filesystem::path> searchedFolders() {
    std::vector<std::filesystem::path> folders;
    if (const std::filesystem::path program = programFolder(); !program.empty()) {
        // Installed under a prefix, the plug-in is in lib/clap beside bin/.
        folders = {program, (program / ".." / "lib" / "clap").lexically_normal()};
    }
    if (const char* clapPath = std::getenv("CLAP_PATH")) {
        const std::string list = clapPath;
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t colon = std::min(list.find(':', start), list.size());
            if (colon > start) folders.emplace_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    if (const char* home = std::getenv("HOME")) folders.push_back(std::filesystem::path(home) / ".clap");
    folders.emplace_back("/usr/lib/clap");
    return folders;
}

} // namespace

std::string pluginToLoad(const std::string& given) {
    if (!given.empty()) return std::filesystem::absolute(given).string();
    for (const std::filesystem::path& folder : searchedFolders()) {
        std::error_code error;
        const std::filesystem::path candidate = folder / kPluginName;
        if (!folder.empty() && std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    throw RenderError(RenderFailure::Plugin,
                      std::string("cannot find ") + kPluginName +
                          " beside this program, in ../lib/clap from it, in CLAP_PATH, "
                          "~/.clap or /usr/lib/clap: name it with --plugin");
}

} // namespace zelvane
