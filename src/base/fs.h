#pragma once

// Whole-file and directory operations on real paths, with failures worded
// the way the system call reports them: "<op> <path>: <reason>".

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvo::base {

// "<op> <path>: <reason>", e.g. "open /x/y: permission denied".
Error PathError(std::string_view op, std::string_view path, int errnum);

// Creates `path` and every missing parent with `mode` (before the umask).
// An existing directory is success; an existing non-directory is an error.
Status MkdirAll(const std::string& path, mode_t mode = 0755);

// The names of every entry of `path` (dot-files included, "." and ".."
// left out), in ascending byte order.
Result<std::vector<std::string>> ReadDirNames(const std::string& path);

// The whole content of `path`, following symbolic links.
Result<std::string> ReadWholeFile(const std::string& path);

// Replaces the content of `path`: a missing file is created with `mode`
// (before the umask); an existing one is truncated and keeps its own bits.
Status WriteWholeFile(const std::string& path, std::string_view data, mode_t mode = 0644);

}  // namespace orvo::base
