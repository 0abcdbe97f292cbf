/*
 * Deletes catalogue patches, after taking each one that git can reverse out of the source tree. It
 * works in two passes: names are resolved to patches and every patch is judged against the tree,
 * and only then does a second loop roll back and delete. The judgements travel between the passes
 * as flags in a list of removals, so that loop needs no second look. A dry run takes the same
 * path, refusals included, but prints instead of acting.
 */
#include "patch/remove.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <algorithm>

#include <fmt/format.h>

#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "git/git.h"
#include "patch/authoring.h"
#include "patch/catalogue.h"
#include "patch/description.h"
#include "patch/journal.h"

namespace orvo::patch {

namespace {

// Limits the patch text read for comparison to 64 * 2^20 = 67108864 bytes.
constexpr size_t kMaxRemovedPatchBytes = size_t{64} << 20;

// With both flags false the patch is simply not in the tree, so only its file has to go.
struct Removal {
  Info patch;
  std::string path;         // the patch file
  bool reversible = false;  // `git apply --reverse` would take it out
  bool ownChanges = false;  // the target differs from what the patch made
};

// The catalogue patches `typed` names: the patch file itself, or every
// patch of the source file.
Result<std::vector<Info>> resolve(const std::vector<Info>& catalogue, const config::Config& cfg,
                                  const std::string& typed) {
  // A name ending in .patch that is no regular file falls through and is looked up as a source
  // path.
  if (base::EndsWith(typed, ".patch") && base::CheckRegularFile(typed)) {
    ORVO_ASSIGN_OR_RETURN(Info named, NamedPatch(typed));
    std::string wanted = base::Clean(named.Path);
    for (const Info& p : catalogue) {
      if (base::Clean(PatchPath(cfg, p)) == wanted) return std::vector<Info>{p};
    }
    return Failf("{} is not a patch of the catalogue ({})", typed, ShownPatchPath(CatalogueDir(cfg)));
  }
  ORVO_ASSIGN_OR_WRAP(auto file, dir::NormalizeFilePathToSrc(typed), "failed to normalize file path");
  std::vector<Info> found;
  for (const Info& p : catalogue) {
    if (base::Clean(p.File) == file) found.push_back(p);
  }
  if (found.empty()) return Failf("no patch in the catalogue changes {}", file);
  return found;
}

// Whether the patch is in its target, and whether the target holds more
// than the patch.
Status judge(Removal& r) {
  ORVO_ASSIGN_OR_RETURN(auto check, git::RunForMessages({"apply", "--check", "--reverse", "--", r.path}));
  r.reversible = check.Success();
  // Without a target there is nothing to compare, so ownChanges stays false and such a patch is
  // never refused.
  if (r.patch.File.empty()) return Ok();
  if (r.reversible) {
    ORVO_ASSIGN_OR_RETURN(std::string text, base::ReadRegularFile(r.path, kMaxRemovedPatchBytes));
    ORVO_ASSIGN_OR_RETURN(std::string now, CurrentPatchText(r.patch.File));
    // The description is cut off the front first, as only the difference itself can match what the
    // tree yields now.
    r.ownChanges = now != text.substr(DescriptionOf(text).size());
    return Ok();
  }
  // The patch cannot be reversed here, so any modification of the target counts as foreign to it.
  ORVO_ASSIGN_OR_RETURN(r.ownChanges, git::HasModifications(r.patch.File));
  return Ok();
}

}  // namespace

Status RemovePatches(const config::Config& cfg, const std::vector<std::string>& named, types::Force force,
                     types::DryRun dryRun) {
  const bool dry = dryRun == types::DryRun::kYes;
  if (!dry) {
    // A killed apply or rollback is undone first: its targets go back.
    ORVO_ASSIGN_OR_RETURN(int restored, ApplyJournal::Repair());
    if (restored > 0) fmt::print("{}", RepairedLine(restored));
  }
  const std::vector<Info> catalogue = GetApplicablePatches(cfg);
  std::vector<Removal> removals;
  std::vector<std::string> unknown;
  for (const std::string& typed : named) {
    auto patches = resolve(catalogue, cfg, typed);
    if (!patches) {
      // Failures are gathered so that one run reports every bad name.
      unknown.push_back(patches.error().message());
      continue;
    }
    for (const Info& p : *patches) {
      std::string path = PatchPath(cfg, p);
      // Naming both a source file and its patch must give one removal: a second would try to
      // reverse a patch file already deleted.
      bool seen =
          std::any_of(removals.begin(), removals.end(), [&path](const Removal& r) { return r.path == path; });
      if (!seen) removals.push_back({p, path});
    }
  }
  if (!unknown.empty()) return Failf("{}", base::JoinStrings(unknown, "; "));

  std::vector<std::string> refused;
  for (Removal& r : removals) {
    ORVO_TRY_WRAP(judge(r), fmt::format("failed to check {}", r.patch.Patch));
    if (r.ownChanges) refused.push_back(fmt::format("{} ({})", r.patch.File, r.patch.Patch));
  }
  if (!refused.empty() && force == types::Force::kNo) {
    return Failf(
        "targets with changes of their own: {}; commit or stash those changes first, or run with --force to "
        "remove the patches and keep the changes",
        base::JoinStrings(refused, ", "));
  }

  for (const Removal& r : removals) {
    const std::string shown = ShownPatchPath(r.path);
    if (r.reversible) {
      if (dry) {
        fmt::print("🔍 Would roll back {} from {}\n", r.patch.Patch, r.patch.File);
      } else {
        // The journal is begun before git touches the target and ended whether or not git
        // succeeded.
        ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin({r.path}));
        auto reversed =
            git::RunChecked({"apply", "--reverse", "--", r.path}, dir::SrcDir(), git::Streams::kTerminal);
        journal.End();
        // Returning here keeps the patch file, since deletion comes only after a successful
        // rollback.
        if (!reversed)
          return Fail(Wrapf(std::move(reversed).error(), "failed to roll back {}", r.patch.Patch));
        fmt::print("↩️  Rolled back {} from {}\n", r.patch.Patch, r.patch.File);
      }
    } else if (r.ownChanges) {
      // Only a forced run gets here, as own changes were refused above otherwise.
      fmt::print("⚠️  {} does not come out of {}: the file is left as it is\n", r.patch.Patch, r.patch.File);
    }
    if (dry) {
      fmt::print("🔍 Would delete {}\n", shown);
      continue;
    }
    ORVO_TRY(dir::CheckInsideOrvoDir(r.path));
    // A file already gone counts as deleted.
    if (::unlink(r.path.c_str()) != 0 && errno != ENOENT) {
      return Failf("failed to delete {}: {}", shown, std::strerror(errno));
    }
    fmt::print("🗑️  Deleted {}\n", shown);
  }
  return Ok();
}

}  // namespace orvo::patch
