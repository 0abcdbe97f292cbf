#pragma once

// git's object store as the keeper of bytes the tool must be able to put
// back: files go in as blobs, named by their ids, and come back out by id.
// Each call is one git run however many files or blobs it names.

#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::git {

enum class Hashing {
  kRaw,        // the bytes as they stand on disk
  kRawStored,  // the same, and the bytes go into git's object store
  kAsGit,      // as git would store the file at its path (its filters applied)
};

// The blob ids of the files at `paths` (relative to the source directory,
// or absolute), in order.
Result<std::vector<std::string>> HashFiles(const std::vector<std::string>& paths, Hashing hashing);

// The blob ids of those of `paths` (relative to the source directory)
// whose bytes are those of git's index (unmodified), found from the index
// and the files' stamps alone: their blobs are in the object store
// already, and nothing is read or written.
Result<std::map<std::string, std::string>> UnmodifiedBlobs(const std::vector<std::string>& paths);

// The bytes of each blob of `ids`. A blob the store lacks is an error
// naming it.
Result<std::map<std::string, std::string>> ReadBlobs(const std::vector<std::string>& ids);

}  // namespace orvo::git
