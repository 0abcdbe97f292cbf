#pragma once

// The facts about override targets that git's index holds: which targets
// it tracks and with which content (the bytes an override replaced are
// kept in git's object store: git/blobs.h). No run here writes the
// index or takes its lock, so a run killed at any moment leaves none
// behind, and one left by another git run stops nothing.

#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::override {

// The index's version of `target` (relative to src) as a checkout would
// write it.
Result<std::string> ReadIndexVersion(const std::string& target);

// The targets (relative to src) that git's index holds, with the blob id
// it holds for each ("" for one in the middle of a merge conflict).
Result<std::map<std::string, std::string>> IndexBlobs(const std::vector<std::string>& targets);

}  // namespace orvo::override
