#pragma once

// Where a path really leads. A tree we write into can hold symbolic links
// (a checkout can carry them, a user can plant them); a write, removal or
// link creation below a directory must not land outside it by passing
// through one. Paths are judged by what they resolve to, not by their text.

#include <string>

#include "base/error.h"

namespace orvo::base {

// Whether `path` is `dir` or lies below it (both cleaned, absolute).
bool IsWithin(const std::string& path, const std::string& dir);

// Where `path` (absolute, lexically below `root`) lies once the symbolic
// links in its parent directories are followed: the resolved longest
// existing leading part joined with what does not exist yet. With
// `followLast`, a link at `path` itself is followed as well (a write
// through it lands where it points; a dangling one is refused, since
// creating the file would create it wherever the link points). Fails
// with "a symbolic link on the way leads outside <root>" when the result
// is not below the resolved `root`.
Result<std::string> ResolveBeneath(const std::string& root, const std::string& path, bool followLast);

}  // namespace orvo::base
