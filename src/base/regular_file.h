#pragma once

// Reading files that come from a tree we do not control (a git checkout
// can carry a FIFO, or a link to a device): only regular files are read,
// the kind is checked on the open descriptor, so that nothing can be
// swapped in between a look and the read, and the opening never waits for
// a FIFO's writer.

#include <cstddef>
#include <string>

#include "base/error.h"

namespace orvo::base {

// The whole content of the regular file at `path` (a symbolic link is
// followed). Anything else fails with "read <path>: not a regular file"
// ("is a directory" for a directory); a file larger than `maxBytes` with "read <path>: file too large (over
// N bytes)".
Result<std::string> ReadRegularFile(const std::string& path, size_t maxBytes);
// The same into `out`, whose room is kept from one call to the next: a
// caller that reads many files allocates once, not once a file.
Status ReadRegularFileInto(const std::string& path, size_t maxBytes, std::string& out);
// The same for `name` in the folder open as `dirfd`; `path` is what the
// errors call it.
Status ReadRegularFileAt(int dirfd, const std::string& name, const std::string& path, size_t maxBytes,
                         std::string& out);

// The same from the file open as `fd` (read from where it stands); `path`
// is what the errors call it.
Status ReadOpenRegularFile(int fd, const std::string& path, size_t maxBytes, std::string& out);

// Whether `path` (following links) is a regular file, or the error
// ReadRegularFile would give for it ("stat <path>: <reason>" when it
// cannot be looked at).
Status CheckRegularFile(const std::string& path);

}  // namespace orvo::base
