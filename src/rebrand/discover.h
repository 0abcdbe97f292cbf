#pragma once

// Which files the rebranding works on: the .grd, .grdp and .xtb files
// under the source directory, minus build output (the top-level out/ and
// any folder holding an args.gn), test data (folders named testdata or
// test_data, and data/ inside test/ or tests/), hidden folders (.git
// among them), the tool's own folder orvo/, and whatever the `exclude:`
// patterns of orvo.yaml name. Symbolic links are never followed and
// never taken as files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "rebrand/state.h"

namespace orvo::rebrand {

enum class FileType { kGrd, kGrdp, kXtb };

struct GritFile {
  std::string path;  // relative to the source directory
  FileType type = FileType::kGrd;
  Stamp stamp;
};

// The grit files below `srcDir`, sorted by path. Folders that cannot be
// listed are an error naming them.
Result<std::vector<GritFile>> FindGritFiles(const std::string& srcDir,
                                            const std::vector<std::string>& exclude);

// Whether `path` (relative to the source directory) or a folder it lies in
// matches one of `patterns`. A pattern holds "*" (any characters but "/"),
// "?" (one of them) and "**" (any number of whole folders); a pattern
// without a "/" (or with one at its end only) matches a name at any
// depth, one with a "/" at its start or inside the path from the source
// directory down.
bool Excluded(std::string_view path, const std::vector<std::string>& patterns);

// The current time in nanoseconds, as file times count it.
std::int64_t NowNs();

}  // namespace orvo::rebrand
