#pragma once

// Whole-file writes that never leave a half-written file where a reader
// (gn, the browser build) would pick it up.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::build {

// Writes `content` to a new file beside `path` and renames it over `path`
// once every byte is written, synced and closed. On failure `path` keeps its
// old content (or stays absent) and the temporary file is removed; the error
// names the operation and `path` ("open <path>: <reason>", "write ...",
// "close ...", "rename ..."). A new file gets `mode` before the file-creation
// mask; an existing file keeps its permission bits. A symbolic link at
// `path` is followed, so the file it names is replaced and the link stays.
Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode);

}  // namespace orvo::build
