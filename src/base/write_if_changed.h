#pragma once

// Writing files that other tools watch by their modification time (the
// build's version file and args.gn, overridden sources): an unchanged file
// is left alone, so nothing that depends on it is rebuilt.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::base {

// WriteFileAtomically of `content` unless the file at `path` (following
// symbolic links) already holds exactly that: true when it wrote. A file
// that cannot be read counts as different. An existing file keeps its
// permission bits, a new one gets `newFileMode` before the file-creation
// mask.
Result<bool> WriteFileIfChanged(const std::string& path, std::string_view content, mode_t newFileMode = 0644);

}  // namespace orvo::base
