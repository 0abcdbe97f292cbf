#pragma once

// Replacing a whole file so that a reader, or an interrupted run, never
// finds it half written.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::base {

// Writes `content` to a temporary file beside `path` (a dot name, so globs
// such as "*.patch" never pick it up), flushes it to disk and renames it
// over `path`. An existing file keeps its permission bits; a new one gets
// `mode` before the file-creation mask. A symbolic link at `path` is
// followed: the file it names is replaced and the link stays. On failure
// the temporary file is removed and `path` is as it was; the error reads
// "<op> <path>: <reason>".
Status WriteFileAtomically(const std::string& path, std::string_view content,
                           mode_t mode = 0644);

}  // namespace orvo::base
