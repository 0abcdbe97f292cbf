#pragma once

// The roll report of an upgrade: what became of every patch, override and
// link between two Chromium versions, for a reviewer. One record, written
// as Markdown and as the JSON document of `orvo upgrade --format=json`.

#include <string>
#include <vector>


namespace orvo::report {

struct RolledPatch {
  std::string patch;     // relative to src/
  std::string target;    // relative to src/
  std::string platform;  // "all" or the OS of its platform folder
  // "refreshed", "unchanged", "conflict", "outdated", "dropped" (upstream
  // deleted its target), "modified" (its target carries other changes) or
  // "not_applied".
  std::string outcome;
  // Upstream commits between the two versions that touched the target,
  // newest first, as `git log --oneline` prints them (a few at most).
  std::vector<std::string> commits;
  bool moreCommits = false;
};

struct RolledItem {
  std::string kind;    // "override" or "symlink"
  std::string source;  // relative to the tool's folder
  std::string target;  // relative to src/
  std::string state;   // "fine" or "drifted"
  std::string detail;  // drifted: what upstream did ("renamed to x", "deleted", ...)
};

struct RollReport {
  std::string from, to;
  bool completed = false;
  std::vector<RolledPatch> patches;
  std::vector<RolledItem> items;
};

// {"version": 1, "from", "to", "completed", "patches": [...], "overrides":
// [...], "symlinks": [...]}, as a file holds it (ending in a line end).
std::string UpgradeJson(const RollReport& report);

// The same document on stdout, the one of `orvo upgrade --format=json`.
void PrintUpgradeDocument(const RollReport& report);

// The same for people: a heading, a table of patches with their commits,
// and the overrides and links.
std::string UpgradeMarkdown(const RollReport& report);

}  // namespace orvo::report
