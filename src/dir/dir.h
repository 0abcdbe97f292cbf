#pragma once

// The workspace: the three directories found once at start by walking up
// from the working directory, and the path operations built on them.

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/path.h"

namespace orvo::dir {

struct Directories {
  std::string projectRoot;  // holds .gclient and src/
  std::string srcDir;       // the Chromium source tree
  std::string orvoDir;      // <srcDir>/orvo
};

// The walk-up search from `start` (an absolute directory). Never fails: a
// directory outside any checkout yields start, start/src, start/src/orvo.
Directories FindChromiumDirectories(const std::string& start);

// Fixes the workspace for the life of the process from the working
// directory; the error is the failure to read the working directory.
Status InitWorkspace();
// Tests may fix the directories directly.
void SetDirectoriesForTesting(const Directories& dirs);

const std::string& ProjectRoot();
const std::string& SrcDir();
const std::string& OrvoDir();

// srcDir joined with the elements (cleaned).
template <class... Parts>
std::string GetSrcPath(const Parts&... parts) {
  return base::JoinPath(SrcDir(), parts...);
}
// <srcDir>/orvo joined with the elements.
template <class... Parts>
std::string GetOrvoPath(const Parts&... parts) {
  return base::JoinPath(SrcDir(), std::string_view("orvo"), parts...);
}
std::string GetOrvoConfigPath();

// True when a status query on `path` succeeds, whatever kind of entry.
bool PathExists(const std::string& path);

// The directory holding the depot_tools programs (private copy, the
// source tree's copy, PATH, DEPOT_TOOLS_PATH, else the private location):
// the first that holds both `gn` and `gclient`.
std::string GetDepotToolsPath();

// A user-typed path relative to srcDir, or "file <as typed> is outside src
// directory".
Result<std::string> NormalizeFilePathToSrc(const std::string& path);

// Copies one file's bytes and permission bits (setuid/setgid/sticky too).
Status CopyFile(const std::string& source, const std::string& destination);

}  // namespace orvo::dir
