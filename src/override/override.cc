#include "override/override.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/logging.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "git/blobs.h"
#include "outcomes/outcomes.h"
#include "override/blobs.h"
#include "override/state.h"

namespace orvo::override {

namespace {

// Overrides are read whole: branding images and the like, never this big.
constexpr size_t kMaxOverrideBytes = size_t{512} << 20;

// Depth first, entries in lexical order; links are recorded, never followed.
Status walk(const std::string& path, const std::string& root, std::map<std::string, std::string>& found) {
  ORVO_ASSIGN_OR_RETURN(auto names, base::ReadDirNames(path));
  for (const auto& name : names) {
    std::string entry = base::JoinPath(path, name);
    struct stat st{};
    if (::lstat(entry.c_str(), &st) != 0) return Fail(base::PathError("lstat", entry, errno));
    if (S_ISDIR(st.st_mode)) {
      ORVO_TRY(walk(entry, root, found));
      continue;
    }
    ORVO_ASSIGN_OR_RETURN(std::string source, base::Rel(dir::OrvoDir(), entry));
    ORVO_ASSIGN_OR_RETURN(std::string target, base::Rel(root, entry));
    found.emplace(std::move(source), std::move(target));
  }
  return Ok();
}

// Apply for a target already judged by dir::CheckModifiable, with the
// override's bytes already read. The writes walk from the held source
// tree, so nothing swapped in since the check leads them out of it.
Result<bool> copyOver(std::string_view data, const std::string& target) {
  ORVO_ASSIGN_OR_RETURN(auto below, dir::OpenBelowSrc(target));
  const auto& [tree, rel] = below;
  ORVO_TRY_WRAP(tree.MakeDirectories(base::Dir(rel)), "failed to create target directory");
  // A target that already holds these bytes keeps its file time: rewriting
  // it would make the build recompile everything that includes it.
  auto written = tree.WriteFileIfChanged(rel, data, 0644, /*followLast=*/true);
  if (!written) return Fail(Wrap(std::move(written).error(), "failed to write target file"));
  return *written;
}

Result<std::string> readSource(const std::string& source) {
  auto data = base::ReadRegularFile(source, kMaxOverrideBytes);
  if (!data) return Fail(Wrap(std::move(data).error(), "failed to read source file"));
  return data;
}

// What stands at a target now (links followed).
struct OnDisk {
  bool present = false;
  mode_t mode = 0;
  std::string bytes;
};

Result<OnDisk> lookAtTarget(const std::string& path) {
  OnDisk now;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return now;
    return Fail(base::PathError("stat", path, errno));
  }
  // A directory cannot take a file's bytes; say so before anything is
  // written rather than half-way.
  if (S_ISDIR(st.st_mode)) return Fail(base::PathError("open", path, EISDIR));
  now.present = true;
  now.mode = st.st_mode & 07777;
  ORVO_ASSIGN_OR_RETURN(now.bytes, base::ReadRegularFile(path, kMaxOverrideBytes));
  return now;
}

// One override that is to be written, with what the judgement needs.
struct Pending {
  const Info* info;
  std::string data;  // the override's bytes
  OnDisk now;
};

// What git says of a set of targets: the blob id of each present one's
// bytes, and whether it holds the index's version.
struct TargetFacts {
  std::map<std::string, std::string> raw;  // target -> id of its bytes
  std::set<std::string> tracked;
  std::set<std::string> asInIndex;
};

// `present` are the targets with a file; `askIndexFor` limits the
// comparison with the index to those targets (all when null).
Result<TargetFacts> gatherFacts(const std::vector<std::string>& targets,
                                const std::vector<std::string>& present,
                                const std::set<std::string>* askIndexFor) {
  TargetFacts facts;
  std::vector<std::string> paths;
  paths.reserve(present.size());
  for (const std::string& target : present) paths.push_back(dir::GetSrcPath(target));
  ORVO_ASSIGN_OR_RETURN(auto raw, git::HashFiles(paths, git::Hashing::kRaw));
  for (size_t i = 0; i < present.size(); ++i) facts.raw[present[i]] = raw[i];

  ORVO_ASSIGN_OR_RETURN(auto index, IndexBlobs(targets));
  std::vector<std::string> compared;
  std::vector<std::string> comparedPaths;
  for (const auto& [target, id] : index) {
    facts.tracked.insert(target);
    bool asked = askIndexFor == nullptr || askIndexFor->contains(target);
    if (asked && !id.empty() && facts.raw.contains(target)) {
      compared.push_back(target);
      comparedPaths.push_back(dir::GetSrcPath(target));
    }
  }
  // Hashed as git would store them, so that its filters (line ends and
  // the like) do not make git's own version look changed.
  ORVO_ASSIGN_OR_RETURN(auto asGit, git::HashFiles(comparedPaths, git::Hashing::kAsGit));
  for (size_t i = 0; i < compared.size(); ++i) {
    if (asGit[i] == index[compared[i]]) facts.asInIndex.insert(compared[i]);
  }
  return facts;
}

std::string joinTargets(const std::vector<std::string>& targets) { return base::JoinStrings(targets, ", "); }

Error refusal(const std::vector<std::string>& targets) {
  bool one = targets.size() == 1;
  return Errorf(
      "refusing to overwrite {}: {} content of {} own that is neither git's version nor the override "
      "(use --force to replace {}; `orvo override revert` then puts {} back)",
      joinTargets(targets), one ? "it holds" : "they hold", one ? "its" : "their", one ? "it" : "them",
      one ? "it" : "them");
}

// Judges every override that is to be written and records, before any of
// them is, what each replaces. Targets that hold work of the user's (not
// git's version, not what an override wrote or replaced before) are
// refused unless `force`; with it, that work is what gets recorded, so a
// revert brings it back. Nothing is stored in git before every target
// has passed.
Result<ReplacedFiles> recordReplaced(std::vector<Pending>& pending, ReplacedFiles files, types::Force force) {
  std::vector<std::string> targets;
  std::vector<std::string> present;
  std::vector<std::string> sources;
  for (const Pending& p : pending) {
    targets.push_back(p.info->Target);
    if (p.now.present) present.push_back(p.info->Target);
    sources.push_back(dir::GetOrvoPath(p.info->Source));
  }
  ORVO_ASSIGN_OR_RETURN(TargetFacts facts, gatherFacts(targets, present, nullptr));
  ORVO_ASSIGN_OR_RETURN(auto sourceIds, git::HashFiles(sources, git::Hashing::kRaw));

  std::vector<std::string> refused;
  std::vector<std::string> toStore;
  for (size_t i = 0; i < pending.size(); ++i) {
    const Pending& p = pending[i];
    const std::string& target = p.info->Target;
    auto known = files.find(target);
    Replaced record = known != files.end() ? known->second : Replaced{};
    record.source = p.info->Source;
    // A missing target loses nothing. A file an earlier override brought
    // and the user removed since keeps its record.
    if (p.now.present) {
      const std::string& currentId = facts.raw[target];
      bool ours = known != files.end() && (currentId == record.written || currentId == record.original);
      if (!ours && !facts.asInIndex.contains(target) && force == types::Force::kNo) {
        refused.push_back(target);
        continue;
      }
      if (!ours) {
        record.original = currentId;
        record.mode = p.now.mode;
        toStore.push_back(dir::GetSrcPath(target));
      }
    } else if (known == files.end()) {
      record.original.clear();
    }
    record.written = sourceIds[i];
    files[target] = std::move(record);
  }
  if (!refused.empty()) return Fail(refusal(refused));
  // The replaced bytes go into git's object store before any target is
  // written.
  ORVO_TRY(git::HashFiles(toStore, git::Hashing::kRawStored));
  return files;
}

}  // namespace

std::string OverridesDir(const config::Config& cfg) { return dir::GetOrvoPath(cfg.Overrides); }

Result<std::map<std::string, std::string>> DiscoverOverrides(const config::Config& cfg) {
  std::string root = OverridesDir(cfg);
  std::map<std::string, std::string> found;
  struct stat st{};
  if (::stat(root.c_str(), &st) != 0 && errno == ENOENT) return found;
  // Anything else, an unreadable tree included, must not pass as "no
  // overrides": the walk reports it.
  if (auto walked = walk(root, root, found); !walked) {
    return Fail(Wrap(std::move(walked).error(), "failed to discover overrides"));
  }
  return found;
}

Result<std::vector<Info>> GetApplicableOverrides(const config::Config& cfg, const types::OS& /*os*/) {
  ORVO_ASSIGN_OR_RETURN(auto found, DiscoverOverrides(cfg));
  std::vector<Info> overrides;
  overrides.reserve(found.size());
  for (auto& [source, target] : found) overrides.push_back({source, target});
  return overrides;
}

Status ApplyOverrides(const config::Config& cfg, const types::OS& os, types::Force force,
                      types::DryRun dryRunFlag) {
  ORVO_ASSIGN_OR_RETURN(auto overrides, GetApplicableOverrides(cfg, os));
  if (dryRunFlag == types::DryRun::kYes) {
    for (const auto& info : overrides) {
      logging::Infof("📄 {} -> {}\n", info.Source, info.Target);
      outcomes::Record({"override", info.Source, info.Target, "", "would_apply", ""});
    }
    logging::Infof("🔍 Would apply {} file overrides\n", overrides.size());
    return Ok();
  }

  auto failed = [](const Info& info, Error error) {
    Error wrapped = Wrapf(std::move(error), "failed to apply override {} -> {}", info.Source, info.Target);
    outcomes::RecordFailure({"override", info.Source, info.Target, "", "", ""}, wrapped.message());
    return Fail(std::move(wrapped));
  };

  // Every target is judged, and every override read, before the first
  // target is written.
  std::vector<Pending> pending;
  std::vector<bool> upToDate(overrides.size(), false);
  for (size_t i = 0; i < overrides.size(); ++i) {
    const Info& info = overrides[i];
    const std::string target = dir::GetSrcPath(info.Target);
    if (auto allowed = dir::CheckModifiable(target, true); !allowed) return failed(info, allowed.error());
    auto data = readSource(dir::GetOrvoPath(info.Source));
    if (!data) return failed(info, data.error());
    auto now = lookAtTarget(target);
    if (!now) return failed(info, Wrap(now.error(), "failed to write target file"));
    if (now->present && now->bytes == *data) {
      upToDate[i] = true;
      continue;
    }
    pending.push_back({&info, std::move(*data), std::move(*now)});
  }

  ReplacedFiles before;
  if (!pending.empty()) {
    ORVO_ASSIGN_OR_RETURN(before, LoadState());
    ORVO_ASSIGN_OR_RETURN(ReplacedFiles after, recordReplaced(pending, before, force));
    ORVO_TRY_WRAP(SaveState(after), "failed to record what the overrides replace");
  }

  int count = 0;
  auto next = pending.begin();
  for (size_t i = 0; i < overrides.size(); ++i) {
    const Info& info = overrides[i];
    outcomes::Outcome outcome{"override", info.Source, info.Target, "", "", ""};
    if (upToDate[i]) {
      logging::Infof("📄 {} -> {} (up to date)\n", info.Source, info.Target);
      outcome.result = "up_to_date";
      outcomes::Record(std::move(outcome));
      ++count;
      continue;
    }
    logging::Infof("📄 {} -> {}\n", info.Source, info.Target);
    // Judged above: the copies before it make directories and regular
    // files only, which move no target out of bounds.
    if (auto copied = copyOver(next->data, dir::GetSrcPath(info.Target)); !copied) {
      // The targets from this one on keep what they had: so does their
      // record.
      ReplacedFiles kept;
      if (auto current = LoadState()) kept = std::move(*current);
      for (auto it = next; it != pending.end(); ++it) {
        const std::string& target = it->info->Target;
        if (auto old = before.find(target); old != before.end()) {
          kept[target] = old->second;
        } else {
          kept.erase(target);
        }
      }
      if (auto saved = SaveState(kept); !saved) {
        // Then the record names bytes that still stand in those targets,
        // which a revert takes as already put back.
        logging::Logf("{}", saved.error().message());
      }
      return failed(info, copied.error());
    }
    ++next;
    outcome.result = "applied";
    outcomes::Record(std::move(outcome));
    ++count;
  }
  int fresh = static_cast<int>(pending.size());
  if (fresh == count) {
    logging::Infof("✅ Applied {} file overrides\n", count);
  } else {
    logging::Infof("✅ Applied {} file overrides, {} up to date\n", fresh, count - fresh);
  }
  return Ok();
}

Result<bool> Apply(const std::string& source, const std::string& target) {
  ORVO_TRY(dir::CheckModifiable(target, /*followLast=*/true));
  ORVO_ASSIGN_OR_RETURN(std::string data, readSource(source));
  return copyOver(data, target);
}

namespace {

// One target to put back: an override of the tree, or a record whose
// override has since left the tree.
struct RevertItem {
  std::string source;
  std::string target;
  const Replaced* record = nullptr;
  std::string data;  // the override's current bytes, when it is in the tree
  bool inTree = false;
};

Status putBack(const std::string& target, const std::string& bytes, mode_t mode) {
  const std::string path = dir::GetSrcPath(target);
  ORVO_TRY(dir::CheckModifiable(path, /*followLast=*/true));
  ORVO_ASSIGN_OR_RETURN(auto below, dir::OpenBelowSrc(path));
  const auto& [tree, rel] = below;
  ORVO_TRY_WRAP(tree.MakeDirectories(base::Dir(rel)), "failed to create target directory");
  ORVO_TRY_WRAP(tree.WriteFileAtomically(rel, bytes, mode == 0 ? 0644 : mode, /*followLast=*/true),
                "failed to restore");
  // An existing file keeps its bits through the write; the recorded ones
  // are put back too. A link there keeps pointing where it did.
  ORVO_ASSIGN_OR_RETURN(auto st, tree.Look(rel));
  if (mode != 0 && st && S_ISREG(st->st_mode) && (st->st_mode & 07777) != mode) {
    ORVO_TRY(tree.SetMode(rel, mode));
  }
  return Ok();
}

Status removeBrought(const std::string& target) {
  const std::string path = dir::GetSrcPath(target);
  ORVO_TRY(dir::CheckModifiable(path, /*followLast=*/false));
  ORVO_ASSIGN_OR_RETURN(auto below, dir::OpenBelowSrc(path));
  return below.first.RemoveFile(below.second);
}

// Puts back what the override at `item` replaced. Never loses work: a
// target changed since the override wrote it is left alone unless
// `force`.
Status revertOne(const RevertItem& item, const OnDisk& now, const std::string& currentId, bool tracked,
                 bool gits, types::Force force) {
  const bool forced = force == types::Force::kYes;
  if (const Replaced* r = item.record) {
    bool asBefore = r->original.empty() ? !now.present : now.present && currentId == r->original;
    if (asBefore) return Ok();
    bool ours = now.present && (currentId == r->written || (item.inTree && now.bytes == item.data));
    if (now.present && !ours && !forced) {
      return Failf("{} changed after the override was written (--force puts back what the override replaced)",
                   item.target);
    }
    if (r->original.empty()) return removeBrought(item.target);
    auto blobs = git::ReadBlobs({r->original});
    if (!blobs) return Fail(Wrapf(std::move(blobs).error(), "failed to read blob {} from git", r->original));
    return putBack(item.target, (*blobs)[r->original], r->mode);
  }
  // Nothing records what this override replaced (it was written before
  // such records were kept, or never): git's version is all there is.
  bool ours = now.present && item.inTree && now.bytes == item.data;
  if (ours && !tracked) return removeBrought(item.target);
  if (gits || (!now.present && !tracked)) return Ok();
  if (!tracked) {
    return Failf("{} is not the override's content and git does not track it; left as it is", item.target);
  }
  if (!ours && !forced) {
    return Failf("{} differs from the override and from git's version (--force puts git's version back)",
                 item.target);
  }
  ORVO_ASSIGN_OR_RETURN(std::string bytes, ReadIndexVersion(item.target));
  return putBack(item.target, bytes, now.present ? now.mode : 0);
}

}  // namespace

Result<int> RevertOverrides(const config::Config& cfg, const types::OS& os, types::Force force,
                            types::DryRun /*dryRun*/) {
  ORVO_ASSIGN_OR_RETURN(auto overrides, GetApplicableOverrides(cfg, os));
  ORVO_ASSIGN_OR_RETURN(ReplacedFiles files, LoadState());

  std::vector<RevertItem> items;
  std::set<std::string> seen;
  for (const Info& info : overrides) {
    RevertItem item{info.Source, info.Target, nullptr, "", true};
    if (auto r = files.find(info.Target); r != files.end()) item.record = &r->second;
    seen.insert(info.Target);
    items.push_back(std::move(item));
  }
  for (const auto& [target, r] : files) {
    if (!seen.contains(target)) items.push_back({r.source, target, &r, "", false});
  }

  int reverted = 0;
  std::vector<std::string> failed;
  auto fail = [&failed](const RevertItem& item, const Error& error) {
    fmt::print("❌ Failed to revert override {} -> {}: {}\n", item.source, item.target, error.message());
    failed.push_back(item.target);
  };

  // What stands at each target, read before anything is put back.
  std::vector<OnDisk> now(items.size());
  std::vector<bool> readable(items.size(), true);
  std::vector<std::string> targets, present;
  std::set<std::string> unrecorded;
  for (size_t i = 0; i < items.size(); ++i) {
    RevertItem& item = items[i];
    targets.push_back(item.target);
    if (item.record == nullptr) unrecorded.insert(item.target);
    if (item.inTree) {
      if (auto data = readSource(dir::GetOrvoPath(item.source))) item.data = std::move(*data);
    }
    auto onDisk = lookAtTarget(dir::GetSrcPath(item.target));
    if (!onDisk) {
      readable[i] = false;
      continue;
    }
    now[i] = std::move(*onDisk);
    if (now[i].present) present.push_back(item.target);
  }
  ORVO_ASSIGN_OR_RETURN(TargetFacts facts, gatherFacts(targets, present, &unrecorded));

  for (size_t i = 0; i < items.size(); ++i) {
    const RevertItem& item = items[i];
    if (!readable[i]) {
      fail(item, lookAtTarget(dir::GetSrcPath(item.target)).error());
      continue;
    }
    auto done = revertOne(item, now[i], facts.raw[item.target], facts.tracked.contains(item.target),
                          facts.asInIndex.contains(item.target), force);
    if (!done) {
      fail(item, done.error());
      continue;
    }
    files.erase(item.target);
    ++reverted;
  }
  // Kept whatever failed: a record stays until its target is put back.
  ORVO_TRY_WRAP(SaveState(files), "failed to record what the overrides replace");
  if (!failed.empty()) {
    return Failf("{} of {} overrides could not be reverted (listed above)", failed.size(), items.size());
  }
  return reverted;
}

Status Revert(const std::string& target, types::Force force, types::DryRun /*dryRun*/) {
  ORVO_ASSIGN_OR_RETURN(ReplacedFiles files, LoadState());
  RevertItem item{"", target, nullptr, "", false};
  if (auto r = files.find(target); r != files.end()) {
    item.record = &r->second;
    item.source = r->second.source;
  }
  ORVO_ASSIGN_OR_RETURN(OnDisk now, lookAtTarget(dir::GetSrcPath(target)));
  std::vector<std::string> present;
  if (now.present) present.push_back(target);
  ORVO_ASSIGN_OR_RETURN(TargetFacts facts, gatherFacts({target}, present, nullptr));
  ORVO_TRY(revertOne(item, now, facts.raw[target], facts.tracked.contains(target),
                     facts.asInIndex.contains(target), force));
  files.erase(target);
  return SaveState(files);
}

bool IsValid(const std::string& /*source*/, const std::string& target) {
  struct stat st{};
  return ::stat(dir::GetSrcPath(target).c_str(), &st) == 0;
}

}  // namespace orvo::override
