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

// The same entries with what the listing tells of each one's kind: its
// `d_type` (DT_REG, DT_DIR, DT_LNK, ...), DT_UNKNOWN where the file system
// does not tell. It names the entry itself, not what a link points to.
struct DirEntry {
  std::string name;
  unsigned char type;
};
Result<std::vector<DirEntry>> ReadDirEntries(const std::string& path);

// Writes all of `data` to `fd`: 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view data);

// What lstat sees at `path`: whether anything is there (any failure to
// look counts as nothing), and whether that is a symbolic link.
struct Entry {
  bool there = false;
  bool link = false;
};
Entry LookAt(const std::string& path);

// The whole content of `path`, following symbolic links.
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace orvo::base
