#pragma once

// What `orvo clean` removes and how. Build output goes as `gn clean` takes
// it: everything in a build directory but its args.gn (the next build
// regenerates the rest); `--all` takes whole build directories; `--cache`
// the compiler caches the build is set up to use. Only directories
// strictly inside src/out and the caches named are touched, no symbolic
// link is followed, and every directory is renamed aside before it is
// deleted: a run killed midway leaves the old directory or none, never
// half of one (the leftovers, ".orvo-clean-*" beside it, go with the next
// clean).

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::clean {

struct Request {
  bool all = false;    // whole build directories instead of their output
  bool cache = false;  // the compiler caches; alone, only them
};

struct Item {
  enum class Kind {
    kBuildOutput,     // a build directory's content, its args.gn kept
    kBuildDirectory,  // a whole build directory
    kCache,           // a compiler cache
    kLeftover,        // what an interrupted clean left aside
  };
  Kind kind = Kind::kBuildOutput;
  std::string path;               // absolute
  std::string shown;              // relative to src/ when inside it
  std::string what;               // "build output", "ccache", ...
  std::vector<std::string> keep;  // names in `path` that stay
  std::uint64_t bytes = 0;        // what goes
};

// What a clean of `request` removes, in the order it goes. A src/out that
// is a symbolic link is refused: clean follows no link out of src/.
Result<std::vector<Item>> Plan(const Request& request);

// Removes one item as the header describes. For build output, `gn clean`
// (through depot_tools, when it is there) then leaves what lets ninja
// regenerate the build; `gnRan` tells whether it did.
Status Remove(const Item& item, bool& gnRan);

// "0 B", "512 B", "1.5 KiB", "12.3 GiB".
std::string FormatSize(std::uint64_t bytes);

// The bytes a tree takes on disk (links not followed, hard links once),
// leaving out the entries of `keep` at its top.
std::uint64_t DiskUsage(const std::string& path, const std::vector<std::string>& keep = {});

}  // namespace orvo::clean
