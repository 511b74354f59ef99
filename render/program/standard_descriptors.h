#pragma once

namespace zelvane {

// Puts /dev/null in place of each of standard input, output and error the
// program was started without (as by `2>&-`), so that no file it opens, nor
// one the plug-in or a library opens, takes descriptor 0, 1 or 2 and gets a
// message or a read meant for them. Each stays as unusable as a closed one:
// standard input is opened for writing only, the other two for reading only,
// and none passes to a program started from this one. False when /dev/null
// cannot be opened.
bool holdClosedStandardDescriptors();

} // namespace zelvane
