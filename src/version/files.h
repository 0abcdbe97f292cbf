#pragma once

// Whole-file reads and the crash-safe rewrite of a user's file.

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::version {

// The file's bytes; "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);

// Replaces the file at `path` with `content` so that readers see either the
// old or the new content, never a part: the bytes go to a temporary file in
// the same directory, are flushed to disk and renamed over `path`. An
// existing file keeps its permission bits; a new one gets `new_file_mode`
// before the file-creation mask; a file we may not write is refused as
// writing it in place would be. A symbolic link at `path` is followed, so
// the file it names is replaced and the link stays. On failure the
// temporary file is removed and `path` is untouched.
Status WriteFileAtomically(const std::string& path, std::string_view content,
                           unsigned new_file_mode = 0644);

}  // namespace orvo::version
