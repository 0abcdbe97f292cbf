#pragma once

// Preparing a build's output directory under <srcDir>/out.

#include <string>

#include "base/error.h"

namespace orvo::build {

// Removes `path` with everything below it; a missing `path` is no error.
// `path` must lie strictly inside `outRoot` (<srcDir>/out), judged on the
// cleaned text, else nothing is removed ("refusing to remove ..."). A link
// is removed itself, never what it points to. The error names the entry
// that could not go ("unlinkat <entry>: <reason>").
Status RemoveOutputDir(const std::string& outRoot, const std::string& path);

// Creates `path` and its missing parents with permission bits 0755 before
// the file-creation mask; an existing directory is no error.
// The error names the level that failed ("mkdir <dir>: <reason>").
Status CreateOutputDir(const std::string& path);

}  // namespace orvo::build
