/*
 * Builds an environment for child processes by rewriting PATH in a copy of a given one.
 * EnvWithDepotTools supplies our own environment and the depot_tools directory to
 * EnvWithDepotToolsFor, which drops unwanted entries through filterSystemPythonFromPath and then
 * puts depot_tools in front. The order matters: the added directories never pass through the
 * filter, so they stay even if their own path matches an excluded pattern.
 */
#include "orvoenv/env.h"

#include <array>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "dir/dir.h"

namespace orvo::orvoenv {

namespace {

// Directories whose programs shadow depot_tools' own (Homebrew, pyenv,
// user-local installs, virtual environments, conda). Compared with case.
constexpr std::array<std::string_view, 14> kExcludePatterns = {
    "/usr/local/bin",
    "/opt/homebrew/bin",
    "/opt/homebrew/sbin",
    "/.pyenv/",
    "/.local/bin",
    "/Library/Frameworks/Python.framework/Versions",
    "/System/Library/Frameworks/Python.framework",
    "/usr/bin/python",
    "/.virtualenvs",
    "/.venv",
    "/anaconda3/bin",
    "/miniconda3/bin",
    "miniconda",
    "/.conda",
};

constexpr char kListSeparator = ':';
constexpr std::string_view kPathPrefix = "PATH=";

// Patterns match anywhere in the entry, not just at its start or end.
bool isExcluded(std::string_view entry) {
  for (std::string_view pattern : kExcludePatterns) {
    if (entry.find(pattern) != std::string_view::npos) return true;
  }
  // Any other Python installation's program folder.
  bool python = base::ToLower(entry).find("python") != std::string::npos;
  // "/opt/Python3/bin" is dropped, while "/usr/lib/python3" stays because it is no program folder.
  // Only "python" is matched without regard to case.
  bool programs =
      entry.find("/bin") != std::string_view::npos || entry.find("/Scripts") != std::string_view::npos;
  return python && programs;
}

}  // namespace

std::string filterSystemPythonFromPath(std::string_view path) {
  std::vector<std::string> kept;
  for (std::string& entry : base::Split(path, kListSeparator)) {
    if (!isExcluded(entry)) kept.push_back(std::move(entry));
  }
  // The length is given because a single char has no terminator to end the view.
  return base::JoinStrings(kept, std::string_view(&kListSeparator, 1));
}

std::vector<std::string> EnvWithDepotToolsFor(const std::vector<std::string>& environ,
                                              const std::string& depotTools) {
  std::string currentPath;
  for (const std::string& entry : environ) {
    if (base::StartsWith(entry, kPathPrefix)) {
      currentPath = entry.substr(kPathPrefix.size());
      break;
    }
  }

  std::vector<std::string> result;
  result.reserve(environ.size());
  for (const std::string& entry : environ) {
    if (!base::StartsWith(entry, kPathPrefix)) {
      result.push_back(entry);
      continue;
    }
    // Built from the first PATH value even when this is a later "PATH=" entry, so duplicates all
    // end up the same. With depot_tools at /d and PATH=/usr/local/bin:/usr/bin this gives
    // "/d:/usr/bin", and "/d/python-bin:/d:/usr/bin" once python-bin exists.
    std::string value = depotTools + kListSeparator + filterSystemPythonFromPath(currentPath);
    // depot_tools' bundled Python wrappers come before everything else.
    std::string pythonBin = base::JoinPath(depotTools, std::string_view("python-bin"));
    if (dir::PathExists(pythonBin)) value = pythonBin + kListSeparator + value;
    result.push_back(std::string(kPathPrefix) + value);
  }
  return result;
}

std::vector<std::string> EnvWithDepotTools() {
  return EnvWithDepotToolsFor(base::Environ(), dir::GetDepotToolsPath());
}

}  // namespace orvo::orvoenv
