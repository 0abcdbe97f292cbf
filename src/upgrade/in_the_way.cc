/*
 * Lists the uncommitted changes of the source tree that the tool cannot account for as its own.
 * ChangesInTheWay reads git's status once and narrows that one list in steps: the tool's folder
 * and links into it, then override targets, then patched targets when asked, and last rebranded
 * files. Each step looks only at what the earlier ones left. Where a comparison cannot be made
 * because a file is unreadable or git reports failure, the path stays in the list.
 */
#include "upgrade/in_the_way.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "override/override.h"
#include "patch/catalogue.h"
#include "rebrand/rebrand.h"

namespace orvo::upgrade {

namespace {

struct Change {
  std::string code;  // git's two status letters
  std::string path;  // relative to src
};

Result<std::vector<Change>> statusOfTree() {
  // With -z the paths come unquoted and end in NUL, so spaces and line breaks in names survive.
  // Listing all untracked files names each file of a new folder instead of the folder, which the
  // later lookups by file path depend on.
  ORVO_ASSIGN_OR_RETURN(auto run, git::Run({"status", "--porcelain", "-z", "--untracked-files=all"},
                                           dir::SrcDir(), git::Streams::kCapture, git::Pinned::kFormat));
  if (!run.Success()) return Fail(Wrap(base::ExitError(run), "failed to check git status"));
  std::vector<Change> changes;
  std::vector<std::string> entries = base::Split(run.out, '\0');
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    // The shortest real entry is two status letters, a space and a one-character path, four in
    // all. The empty piece after the last NUL is dropped here as well.
    if (entry.size() < 4) continue;
    // " M a.cc" gives the code " M" and the path "a.cc". The leading space belongs to the code and
    // must be kept, since later steps compare with " M".
    Change change{entry.substr(0, 2), entry.substr(3)};
    // A rename or copy names where it came from in the next entry.
    if (change.code[0] == 'R' || change.code[0] == 'C') ++i;
    changes.push_back(std::move(change));
  }
  return changes;
}

bool inOrvoDir(const std::string& path) {
  // When no relative path can be formed, ".." stands in for it and the next line treats the folder
  // as outside the tree.
  std::string orvo = base::Rel(dir::SrcDir(), dir::OrvoDir()).value_or("..");
  if (orvo == "." || base::StartsWith(orvo, "..")) return false;
  // The added slash keeps a sibling apart: with the folder "orvo", "orvo/a" matches and "orvo2/a"
  // does not.
  return path == orvo || base::StartsWith(path, orvo + "/");
}

// A link into the tool's folder is one a symlink rule made.
bool linkIntoOrvoDir(const std::string& path) {
  // Only the link's own content is read, so a link whose source is gone is still recognised.
  // Relative content counts from the folder holding the link: "../orvo/x" found in src/chrome
  // becomes src/orvo/x.
  std::string where = dir::GetSrcPath(path);
  if (!base::LookAt(where).link) return false;
  std::error_code ec;
  std::string content = std::filesystem::read_symlink(where, ec).string();
  if (ec) return false;
  std::string resolved =
      base::IsAbs(content) ? base::Clean(content) : base::JoinClean(base::Dir(where), content);
  return resolved == dir::OrvoDir() || base::StartsWith(resolved, dir::OrvoDir() + "/");
}

// Override targets holding exactly their override's bytes.
Result<std::set<std::string>> overriddenTargets(const config::Config& cfg,
                                                const std::vector<Change>& changes) {
  std::set<std::string> ours;
  ORVO_ASSIGN_OR_RETURN(auto overrides, override::DiscoverOverrides(cfg));
  std::map<std::string, std::string> sourceOf;
  for (const auto& [source, target] : overrides) sourceOf[target] = source;
  for (const Change& c : changes) {
    auto found = sourceOf.find(c.path);
    if (found == sourceOf.end()) continue;
    auto written = base::ReadWholeFile(dir::GetSrcPath(c.path));
    auto wanted = base::ReadWholeFile(dir::GetOrvoPath(found->second));
    // Both reads must succeed, so a target that was deleted remains a change to report.
    if (written && wanted && *written == *wanted) ours.insert(c.path);
  }
  return ours;
}

// "added\tdeleted\tpath" lines (or entries) summed per path.
std::map<std::string, std::pair<long, long>> numstat(std::string_view text, char separator) {
  std::map<std::string, std::pair<long, long>> sums;
  for (const std::string& line : base::Split(text, separator)) {
    std::vector<std::string> fields = base::Split(line, '\t');
    if (fields.size() != 3) continue;
    auto& [added, deleted] = sums[fields[2]];
    // git prints "-" instead of a count for binary files, which atol turns into 0. Sums matter
    // when several patches touch one file: 3 added and 1 deleted, then 2 added and 0 deleted, give
    // (5, 1).
    added += std::atol(fields[0].c_str());
    deleted += std::atol(fields[1].c_str());
  }
  return sums;
}

// Targets (modified in the work tree only, or created) that hold exactly
// what their patches make of git's version: the patches come off in
// reverse and the difference is theirs, line for line.
Result<std::set<std::string>> patchedTargets(const config::Config& cfg, const types::OS& os,
                                             const std::vector<Change>& changes) {
  std::set<std::string> ours;
  std::map<std::string, std::vector<std::string>> patchesOf;  // target -> patch files, in order
  for (const patch::Info& p : patch::GetApplicablePatches(cfg)) {
    if (!p.File.empty() && patch::AppliesTo(p, os)) patchesOf[p.File].push_back(patch::PatchPath(cfg, p));
  }
  std::vector<std::string> candidates;
  for (const Change& c : changes) {
    if ((c.code == " M" || c.code == "??") && patchesOf.contains(c.path)) candidates.push_back(c.path);
  }
  if (candidates.empty()) return ours;

  // Without rename detection each entry holds exactly one path, the three-field form numstat
  // expects.
  std::vector<std::string> diffArgs = {"diff", "--numstat", "-z", "--no-renames", "--"};
  diffArgs.insert(diffArgs.end(), candidates.begin(), candidates.end());
  ORVO_ASSIGN_OR_RETURN(auto diff,
                        git::Run(diffArgs, dir::SrcDir(), git::Streams::kCapture, git::Pinned::kFormat));
  if (!diff.Success()) return ours;
  auto inTree = numstat(diff.out, '\0');

  // True when the patches of all `targets` come off the tree as it stands and account for the
  // whole difference. Coming off is not enough, since an edit far from the patched lines does not
  // hinder it: with a patch adding 3 and deleting 1, two more lines added by the user make git
  // count (5, 1) against (3, 1), and the answer is false.
  auto reverses = [&](const std::vector<std::string>& targets) -> Result<bool> {
    std::vector<std::string> args = {"apply", "--check", "-R", "--"};
    std::vector<std::string> stat = {"apply", "--numstat", "--"};
    for (const std::string& t : targets) {
      const auto& files = patchesOf.at(t);
      // Patches on one file build on each other, so the last one has to come off first. The counts
      // are summed, so their order is free.
      args.insert(args.end(), files.rbegin(), files.rend());
      stat.insert(stat.end(), files.begin(), files.end());
    }
    ORVO_ASSIGN_OR_RETURN(auto check, git::RunForMessages(args));
    if (!check.Success()) return false;
    ORVO_ASSIGN_OR_RETURN(auto counted, git::RunForMessages(stat));
    if (!counted.Success()) return false;
    auto byPatches = numstat(counted.out, '\n');
    for (const std::string& t : targets) {
      // A file a patch creates is untracked, and no difference of git's;
      // taking the creation back needs its very bytes.
      if (inTree.contains(t) && byPatches[t] != inTree[t]) return false;
    }
    return true;
  };
  // Asked for all at once; only when that fails, target by target.
  ORVO_ASSIGN_OR_RETURN(bool all, reverses(candidates));
  if (all) return std::set<std::string>(candidates.begin(), candidates.end());
  // One edited target fails the joint check for all; asked alone, the others can still be
  // recognised.
  for (const std::string& t : candidates) {
    ORVO_ASSIGN_OR_RETURN(bool one, reverses({t}));
    if (one) ours.insert(t);
  }
  return ours;
}

}  // namespace

Result<std::vector<std::string>> ChangesInTheWay(const config::Config& cfg, const types::OS& os,
                                                 AppliedPatches patches) {
  ORVO_ASSIGN_OR_RETURN(std::vector<Change> changes, statusOfTree());
  std::erase_if(changes, [](const Change& c) { return inOrvoDir(c.path) || linkIntoOrvoDir(c.path); });
  ORVO_ASSIGN_OR_RETURN(auto overridden, overriddenTargets(cfg, changes));
  std::erase_if(changes, [&](const Change& c) { return overridden.contains(c.path); });
  if (patches == AppliedPatches::kOurs) {
    ORVO_ASSIGN_OR_RETURN(auto patched, patchedTargets(cfg, os, changes));
    std::erase_if(changes, [&](const Change& c) { return patched.contains(c.path); });
  }
  std::vector<std::string> modified;
  for (const Change& c : changes) {
    // Only changes confined to the work tree are offered to the rebranding check; staged, deleted
    // and untracked paths stay listed.
    if (c.code == " M") modified.push_back(c.path);
  }
  std::vector<std::string> rebrandedKept = modified;
  // This edits the list in place, so the paths it took out are found by comparing with `modified`,
  // which must stay untouched.
  rebrand::DropOwnFiles(rebrandedKept);
  std::set<std::string> rebranded;
  for (const std::string& p : modified) {
    if (std::find(rebrandedKept.begin(), rebrandedKept.end(), p) == rebrandedKept.end()) rebranded.insert(p);
  }
  std::vector<std::string> named;
  for (const Change& c : changes) {
    if (rebranded.contains(c.path)) continue;
    std::string code(base::TrimSpace(c.code));
    named.push_back(code + " " + c.path);
  }
  return named;
}

std::string NameSome(const std::vector<std::string>& entries, size_t most) {
  // The smaller of the two counts keeps the range inside a short list. Twelve entries with `most`
  // at 10 show ten names and then "and 2 more".
  std::vector<std::string> shown(entries.begin(), entries.begin() + std::min(most, entries.size()));
  std::string text = base::JoinStrings(shown, ", ");
  if (entries.size() > shown.size()) text += fmt::format(" and {} more", entries.size() - shown.size());
  return text;
}

}  // namespace orvo::upgrade
