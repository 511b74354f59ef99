#pragma once

#include <stdexcept>
#include <string>

namespace zelvane {

// Why a render cannot go on; the program's exit status. Each kind is a
// different status so that scripts can tell a mistyped command from a bad
// file.
enum class RenderFailure {
    Usage = 2,  // options, effect or parameter names, values
    Input = 3,  // an input or state file that cannot be read or is not supported
    Output = 4, // an output that cannot be written
    Plugin = 5, // the plug-in cannot be loaded or refuses to run
};

// A refusal with the one line the user reads.
class RenderError : public std::runtime_error {
public:
    RenderError(RenderFailure kind, const std::string& message)
        : std::runtime_error(message), failure(kind) {}

    RenderFailure failure;
};

// An output that cannot be written, and why.
inline RenderError cannotWrite(const std::string& path, const std::string& reason) {
    return RenderError(RenderFailure::Output, "cannot write " + path + ": " + reason);
}

} // namespace zelvane
