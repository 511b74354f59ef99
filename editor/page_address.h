#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

// Whether `text` begins with a scheme: one or more letters, digits, '+', '-'
// or '.' followed by ':'. A drive path such as C:/ui counts as one.
bool hasUriScheme(std::string_view text);

// The page address a view starts from: `uri` as it stands when it has a
// scheme or begins with '/', else with a '/' put in front (page/main.html
// becomes /page/main.html).
std::string startTextOf(std::string_view uri);

// Where a "file:" address is served from: the files of `directory`, starting
// at `startPath`.
struct DirectoryRoute {
    std::string directory;
    std::string startPath;
};

// The directory route of a text beginning with exactly "file:", or none.
// The slashes after "file:" are dropped; the directory is what precedes the
// last '/', written with the platform's path separator, and the start path is
// the rest from that '/' on: file:///C:/ui/index.html serves C:\ui (on
// Windows) from /index.html.
std::optional<DirectoryRoute> directoryRouteOf(std::string_view text);

} // namespace zelvane
