/*
 * Gathers how patches, overrides and symlinks came through a move between two versions, and stores
 * the result as Markdown and JSON. CollectRollReport resolves both versions to commits, judges
 * each patch against the present tree, and joins the verdict with upstream commits and with the
 * patch file ids saved beforehand. It then looks up override and symlink targets among the paths
 * upstream deleted or renamed. Unreadable history only leaves those details out, while a failed
 * judgement ends the report. WriteRollReport and RemoveRollReport derive the file names from the
 * version pair, so both need the same two versions.
 */
#include "upgrade/roll_report.h"

#include <unistd.h>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "override/override.h"
#include "patch/catalogue.h"
#include "patch/engine.h"
#include "patch/judgement.h"
#include "patch/refresh.h"
#include "symlink/symlink.h"

namespace orvo::upgrade {

namespace {

// Upstream commits shown per patch; the report says when there are more.
constexpr int kCommitsShown = 5;

// The commit a version names in the source repository, or "".
std::string commitOf(const std::string& version) {
  // An annotated tag is an object of its own; ^{commit} follows it to the commit, and a plain tag
  // gives its commit directly.
  auto run = git::RunForMessages({"rev-parse", "--verify", "-q", "refs/tags/" + version + "^{commit}"});
  if (!run || !run->Success()) return "";
  return std::string(base::TrimSpace(run->out));
}

// Paths upstream deleted or renamed between the two commits: old path ->
// "deleted" or "renamed to <new>".
std::map<std::string, std::string> drift(const std::string& from, const std::string& to) {
  std::map<std::string, std::string> gone;
  // An empty id means the version could not be resolved. The map then stays empty, and no path is
  // reported as deleted or renamed.
  if (from.empty() || to.empty()) return gone;
  auto run = git::RunForMessages({"diff", "--name-status", "-z", "-M", "--diff-filter=DR", from, to});
  if (!run || !run->Success()) return gone;
  std::vector<std::string> fields = base::Split(run->out, '\0');
  // A deletion takes two fields and a rename three: "D", "a.cc", "R100", "b.cc", "c.cc" records
  // a.cc as deleted and b.cc as renamed to c.cc. The extra steps skip the paths, which would
  // otherwise be read as status letters.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].empty()) continue;
    if (fields[i][0] == 'D' && i + 1 < fields.size()) {
      gone[fields[i + 1]] = "deleted";
      i += 1;
    } else if (fields[i][0] == 'R' && i + 2 < fields.size()) {
      gone[fields[i + 1]] = "renamed to " + fields[i + 2];
      i += 2;
    }
  }
  return gone;
}

// What upstream did to `path` or a folder above it, or "".
std::string driftOf(const std::map<std::string, std::string>& gone, const std::string& path) {
  if (auto found = gone.find(path); found != gone.end()) return found->second;
  // A folder shows as the files in it.
  auto below = gone.lower_bound(path + "/");
  // Keys are sorted, so if any begins with the path and a slash, lower_bound lands on one. The
  // slash matters: for "ui" the key "ui/a.cc" matches and "ui.cc" does not.
  if (below != gone.end() && base::StartsWith(below->first, path + "/"))
    return "its folder was deleted or moved";
  return "";
}

// Hashes the patch files as they are now, keyed by their path relative to src. The caller's
// `saved` map has to use the same keys, or no change will be noticed.
Result<std::map<std::string, std::string>> patchBlobsNow(const std::vector<patch::Info>& patches,
                                                         const config::Config& cfg) {
  std::map<std::string, std::string> blobs;
  if (patches.empty()) return blobs;
  std::vector<std::string> files;
  files.reserve(patches.size());
  for (const patch::Info& p : patches) files.push_back(patch::PatchPath(cfg, p));
  ORVO_ASSIGN_OR_RETURN(auto hashed, git::RunForMessages({"hash-object", "--no-filters", "--stdin-paths"}, {},
                                                         {}, base::JoinStrings(files, "\n") + "\n"));
  // The ids only tell "refreshed" from "unchanged", so when git reports failure the report goes
  // on, and applied patches read "unchanged".
  if (!hashed.Success()) return blobs;
  std::vector<std::string> ids = base::Split(base::TrimSpace(hashed.out), '\n');
  for (size_t i = 0; i < files.size() && i < ids.size(); ++i) {
    blobs[base::Rel(dir::SrcDir(), files[i]).value_or(files[i])] = ids[i];
  }
  return blobs;
}

// The commits between the two that touched each of `paths`, newest first,
// one more than are shown at most, from one walk of the history.
std::map<std::string, std::vector<std::string>> commitsOn(const std::string& from, const std::string& to,
                                                          const std::vector<std::string>& paths) {
  std::map<std::string, std::vector<std::string>> commits;
  if (from.empty() || to.empty() || paths.empty()) return commits;
  // Literal pathspecs keep characters such as * and [ in a file name from acting as patterns. The
  // %x01 byte marks commit lines, so that they can be told from the file names between them.
  std::vector<std::string> args = {"--literal-pathspecs", "log", "--no-renames",
                                   "--name-only",         "-z",  "--format=%x01%h %s",
                                   from + ".." + to,      "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  auto run = git::RunForMessages(args);
  if (!run || !run->Success()) return commits;
  std::string commit;
  // Line breaks in front of a name are stripped, since the name has to equal the target's path
  // when it is looked up.
  for (std::string_view token : base::Split(run->out, '\0')) {
    while (!token.empty() && token.front() == '\n') token.remove_prefix(1);
    if (token.empty()) continue;
    // A commit line comes before the names it touched, so it holds for each name until the next
    // one.
    if (token.front() == '\x01') {
      commit = std::string(token.substr(1));
      continue;
    }
    auto& list = commits[std::string(token)];
    // With five shown, a list of five still takes one more and a list of six takes none. The sixth
    // entry is how CollectRollReport learns that there are more.
    if (static_cast<int>(list.size()) <= kCommitsShown) list.push_back(commit);
  }
  return commits;
}

std::string outcomeOf(patch::PatchState state, bool changedFile, const patch::Info& p) {
  switch (state) {
    // `changedFile` counts only here; in the other states the verdict alone decides the word.
    case patch::PatchState::kApplied: return changedFile ? "refreshed" : "unchanged";
    case patch::PatchState::kOutdated: return "outdated";
    case patch::PatchState::kTargetMissing: return "dropped";
    case patch::PatchState::kTargetModified: {
      // A target that cannot be read gives "modified", since no conflict markers can be seen in
      // it.
      auto content = base::ReadWholeFile(p.TargetPath());
      return content && patch::HasConflictMarkers(*content) ? "conflict" : "modified";
    }
    case patch::PatchState::kNotApplied: return "not_applied";
    case patch::PatchState::kUnusable: return "unusable";
  }
  // Reached only by a value outside the named states. Leaving out a default case lets the compiler
  // warn when a new state is not handled above.
  return "unusable";
}

}  // namespace

Result<report::RollReport> CollectRollReport(const config::Config& cfg, const types::OS& os,
                                             const std::string& from, const std::string& to,
                                             const std::map<std::string, std::string>& saved) {
  report::RollReport roll;
  roll.from = from;
  roll.to = to;
  const std::string fromCommit = commitOf(from);
  const std::string toCommit = commitOf(to);

  std::vector<patch::Info> patches;
  for (patch::Info& p : patch::GetApplicablePatches(cfg)) {
    if (patch::AppliesTo(p, os)) patches.push_back(std::move(p));
  }
  ORVO_ASSIGN_OR_RETURN(auto blobs, patchBlobsNow(patches, cfg));
  std::unique_ptr<patch::Checker> checker = patch::CheckerFor(patch::kCommandEngine, cfg);
  checker->Plan(patches);
  checker->Warm();
  std::vector<std::string> targets;
  // git rejects an empty pathspec, which would lose the commits of all other targets too.
  for (const patch::Info& p : patches) {
    if (!p.File.empty()) targets.push_back(p.File);
  }
  const auto commits = commitsOn(fromCommit, toCommit, targets);
  bool allIn = true;
  for (const patch::Info& p : patches) {
    ORVO_ASSIGN_OR_RETURN(patch::Verdict verdict, patch::Judge(cfg, p, *checker));
    report::RolledPatch rolled;
    rolled.patch = base::Rel(dir::SrcDir(), patch::PatchPath(cfg, p)).value_or(p.Patch);
    rolled.target = p.File;
    rolled.platform = p.Platform.empty() ? "all" : p.Platform;
    auto before = saved.find(rolled.patch);
    auto now = blobs.find(rolled.patch);
    // Both ids are needed for a comparison, so a patch absent from `saved` counts as not changed.
    const bool changed = before != saved.end() && now != blobs.end() && before->second != now->second;
    rolled.outcome = outcomeOf(verdict.state, changed, p);
    allIn = allIn && verdict.state == patch::PatchState::kApplied;
    if (auto found = commits.find(p.File); found != commits.end()) {
      rolled.commits = found->second;
      // Six entries mean at least one is not shown: the list is cut to five and the flag is set.
      // Exactly five leave it unset.
      if (static_cast<int>(rolled.commits.size()) > kCommitsShown) {
        rolled.commits.resize(kCommitsShown);
        rolled.moreCommits = true;
      }
    }
    roll.patches.push_back(std::move(rolled));
  }
  // One patch in a state other than applied makes this false; with no patches at all it is true.
  // Overrides and symlinks have no part in it.
  roll.completed = allIn;

  const auto gone = drift(fromCommit, toCommit);
  ORVO_ASSIGN_OR_RETURN(auto overrides, override::DiscoverOverrides(cfg));
  for (const auto& [source, target] : overrides) {
    std::string what = driftOf(gone, target);
    roll.items.push_back({"override", source, target, what.empty() ? "fine" : "drifted", what});
  }
  for (const config::SymlinkRule& rule : cfg.Symlinks) {
    std::string what = driftOf(gone, rule.Target);
    if (what.empty() && !base::EndsWith(rule.Source, "/*")) {
      std::string status = symlink::CheckSymlinkStatus(rule.Source, rule.Target);
      if (status != "created") what = "the link is " + status;
    }
    roll.items.push_back({"symlink", rule.Source, rule.Target, what.empty() ? "fine" : "drifted", what});
  }
  return roll;
}

Result<std::string> WriteRollReport(const report::RollReport& roll) {
  const std::string folder = dir::GetOrvoPath("upgrades");
  ORVO_TRY(base::MkdirAll(folder));
  const std::string name = roll.from + "-" + roll.to;
  // Each file is replaced as a whole, but the two are separate writes: when the JSON fails, the
  // Markdown written before it stays.
  ORVO_TRY(
      base::WriteFileAtomically(base::JoinPath(folder, name + ".md"), report::UpgradeMarkdown(roll), 0644));
  ORVO_TRY(
      base::WriteFileAtomically(base::JoinPath(folder, name + ".json"), report::UpgradeJson(roll), 0644));
  return base::Rel(dir::SrcDir(), base::JoinPath(folder, name + ".md")).value_or(name + ".md");
}

// Results are not looked at, so a report that was never written is no error. rmdir removes only an
// empty folder, so the reports of other upgrades keep theirs.
void RemoveRollReport(const std::string& from, const std::string& to) {
  const std::string folder = dir::GetOrvoPath("upgrades");
  for (const char* suffix : {".md", ".json"})
    ::unlink(base::JoinPath(folder, from + "-" + to + suffix).c_str());
  ::rmdir(folder.c_str());
}

}  // namespace orvo::upgrade
