#pragma once

// What a directory tree holds, to prove a command left it byte for byte as
// it was: every entry's path, kind, permission bits and content (a digest
// of a file's bytes, a link's target).

#include <map>
#include <string>

namespace orvo::testing {

// Relative path -> "<kind> <mode> <digest or link target>", every level,
// links not followed.
using TreeSnapshot = std::map<std::string, std::string>;

TreeSnapshot SnapshotTree(const std::string& root);

// The same, git's folders (`.git`, `src/.git`) left out: every git run may
// refresh its index.
TreeSnapshot SnapshotTreeOutsideGit(const std::string& root);

// "" when both are the same; otherwise one line per entry that was added
// ("+ path"), removed ("- path") or changed ("~ path: before -> after").
std::string TreeDifferences(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace orvo::testing
