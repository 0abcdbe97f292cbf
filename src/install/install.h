#pragma once

// The file work of putting the tool into the user's bin directory: where
// the running executable lives, version texts and their order, and
// replacing an installed copy without ever truncating a file that is being
// read or run.

#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::install {

// The absolute path of the running executable, or "cannot find executable
// path" when the system does not say.
Result<std::string> ExecutablePath();

// The first "version N.N.N" in a program's --version output, as "N.N.N";
// otherwise "failed to parse version from output: <output>".
Result<std::string> ExtractVersion(std::string_view output);

// Orders two versions of three dot-separated numbers, major first, as
// numbers of any length (0.10.0 is newer than 0.9.0). A suffix starting
// with "-" or "+" after the third number is ignored. A text without the
// three numbers sorts below every version that has them, so such a build
// never replaces a proper release unasked. Negative, zero or positive like
// a three-way comparison of `a` with `b`.
int CompareVersions(std::string_view a, std::string_view b);

// True when both paths name the same file after following links.
bool SameFile(const std::string& a, const std::string& b);

// Copies `source` to a temporary file beside `destination`, gives it the
// source's permission bits and renames it over `destination`. Whatever was
// at `destination` stays whole until the rename, so the file being read
// and a copy that is running are never truncated; on failure the temporary
// file is removed.
Status InstallFile(const std::string& source, const std::string& destination);

// Renames `source` to `destination`, replacing what is there; across file
// systems it installs a copy (as InstallFile does) and then removes the
// source. The source disappears only once `destination` holds it.
Status MoveFile(const std::string& source, const std::string& destination);

}  // namespace orvo::install
