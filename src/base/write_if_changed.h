#pragma once

// Writing files that other tools watch by their modification time (the
// build's version file and args.gn, overridden sources): an unchanged file
// is left alone, so nothing that depends on it is rebuilt.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::base {

// Whether the file at `path` (following symbolic links) holds exactly
// `content`. Anything that keeps it from being read counts as different.
bool HasContent(const std::string& path, std::string_view content);

// WriteFileAtomically of `content` unless the file already holds exactly
// that: true when it wrote. An existing file keeps its permission bits, a
// new one gets `newFileMode` before the file-creation mask.
Result<bool> WriteFileIfChanged(const std::string& path, std::string_view content, mode_t newFileMode = 0644);

}  // namespace orvo::base
