#pragma once

// The facts about override targets that git holds: which targets its
// index tracks and with which content, and its object store as the place
// where the bytes an override replaced are kept. No run here writes the
// index or takes its lock, so a run killed at any moment leaves none
// behind, and one left by another git run stops nothing.

#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::override {

enum class Hashing {
  kRaw,        // the bytes as they stand on disk
  kRawStored,  // the same, and the bytes go into git's object store
  kAsGit,      // as git would store the file at its path (its filters applied)
};

// The blob ids of the files at `paths` (absolute; links followed), in the
// order given.
Result<std::vector<std::string>> HashFiles(const std::vector<std::string>& paths, Hashing hashing);

// The bytes of blob `id`.
Result<std::string> ReadBlob(const std::string& id);

// The index's version of `target` (relative to src) as a checkout would
// write it.
Result<std::string> ReadIndexVersion(const std::string& target);

// The targets (relative to src) that git's index holds, with the blob id
// it holds for each ("" for one in the middle of a merge conflict).
Result<std::map<std::string, std::string>> IndexBlobs(const std::vector<std::string>& targets);

}  // namespace orvo::override
