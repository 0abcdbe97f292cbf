#pragma once

// The source tree's git object store as the keeper of original bytes:
// before the rebranding rewrites a file, the file's bytes go in as a blob
// (most are there already, as the file is git's own checkout), and the
// record names the blob; a revert reads it back. git is asked in batches:
// one run for any number of files or blobs.

#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::rebrand {

// The blob ids of the files at `paths` (relative to the source directory),
// their bytes taken as they are (no filters); with `store`, the blobs are
// also written to the object store where missing.
Result<std::vector<std::string>> HashFiles(const std::vector<std::string>& paths, bool store);

// The blob ids of those of `paths` (relative to the source directory)
// whose bytes are those of git's index (unmodified), found from the index
// and the files' stamps alone: their blobs are in the object store
// already, and nothing is read or written.
Result<std::map<std::string, std::string>> UnmodifiedBlobs(const std::vector<std::string>& paths);

// The bytes of each blob of `ids`. A blob the store lacks is an error
// naming it.
Result<std::map<std::string, std::string>> ReadBlobs(const std::vector<std::string>& ids);

}  // namespace orvo::rebrand
