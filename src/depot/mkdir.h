#pragma once

#include <string>

#include "base/error.h"

namespace orvo::depot {

// Creates `path` with every missing parent, each with permission bits 0755
// before the file-creation mask; an existing directory is success.
// "mkdir <path>: <reason>" on failure, also when `path` or a parent exists
// as something other than a directory.
Status MkdirAll(const std::string& path);

}  // namespace orvo::depot
