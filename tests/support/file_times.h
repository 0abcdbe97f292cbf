#pragma once

// File times, to prove a command rewrote nothing: build tools judge what to
// redo by them, so a file written again with the same bytes still counts.

#include <string>

namespace orvo::testing {

// Sets the modification time of every entry under `root` (links
// themselves, not what they point to; `.git` left out) to `seconds` after
// the epoch.
void SetTreeTimes(const std::string& root, long seconds);

// The entries under `root` (`.git` left out) whose modification time is
// not `seconds`, one relative path per line, sorted; "" when there are none.
std::string EntriesNotAt(const std::string& root, long seconds);

// The modification time of `path` (a link itself) in whole seconds; -1
// when it cannot be looked at.
long ModifiedSeconds(const std::string& path);

}  // namespace orvo::testing
