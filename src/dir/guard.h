#pragma once

// What the source-modification steps may change in the source tree. An
// override, a symlink rule or a forced removal lands where its target
// resolves, so the target is judged after the links on its way are
// followed: it must stay inside the src directory and out of the two
// places no rule may touch, git's own directory and the tool's directory.

#include <string>
#include <utility>

#include "base/beneath.h"
#include "base/error.h"

namespace orvo::dir {

// Succeeds when `target` (absolute, below the src directory) may be
// written, replaced or removed. `followLast`: the operation goes through
// a link at `target` itself (a write) rather than replacing it. The error
// reads "refusing to change <target>: <reason>".
Status CheckModifiable(const std::string& target, bool followLast);

// The source tree held open for a write, removal or link creation at
// `target` (absolute, below the src directory), and `target` relative to
// it: every such change walks from the held tree (base/beneath.h), so a
// folder swapped for a link after the checks cannot lead it out.
Result<std::pair<base::Beneath, std::string>> OpenBelowSrc(const std::string& target);

// Succeeds when `path` (absolute, below the tool's directory) stays there
// with every link on its way followed, its last element included.
Status CheckInsideOrvoDir(const std::string& path);

}  // namespace orvo::dir
