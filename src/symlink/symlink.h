#pragma once

// Links components kept in <src>/orvo into the Chromium tree. Each rule of
// orvo.yaml names a source relative to the orvo directory and a target
// relative to src/; the link's content is the source's absolute path. A rule
// whose source ends in "/*" links every entry of that directory into the
// target directory. Progress lines go through the console log.

#include <string>

#include "base/error.h"
#include "config/config.h"
#include "types/types.h"

namespace orvo::symlink {

// Applies every rule in order and prints a count. Every rule's target is
// checked to lie inside src/ before anything is touched; otherwise stops at
// the first failing link, keeping the links made before it. `os` changes
// nothing; `force` replaces a file, a link or an empty directory in a
// link's way. A directory with anything in it is never removed: under
// `force` it is refused, naming it, before any link is made.
Status ApplySymlinks(const config::Config& cfg, const types::OS& os, types::Force force,
                     types::DryRun dryRun);

// One link from <src>/orvo/<source> at <src>/<target>. A link already
// holding the absolute source is left alone, with or without `force`.
Status ApplySymlink(const std::string& source, const std::string& target, const types::OS& os,
                    types::Force force, types::DryRun dryRun);

// Whether `target` is a symbolic link whose content is exactly `source`.
bool Exists(const std::string& source, const std::string& target);

// Creates the link at `target` (absolute) with content `source`, making the
// parent directories; an entry in the way is an error unless `force`, which
// removes it when it is a file, a link or an empty directory (a directory
// with entries is refused).
Status Apply(const std::string& source, const std::string& target, types::Force force);

// "created", "missing", "broken" or "not_symlink" for the rule's own target.
std::string CheckSymlinkStatus(const std::string& source, const std::string& target);

// The symlink section of the status report, straight to stdout.
void ShowStatus(const config::Config& cfg);

}  // namespace orvo::symlink
