#include "override/override.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/logging.h"
#include "base/outcomes.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "git/git.h"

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

// Apply for a target already judged by dir::CheckModifiable. The writes
// walk from the held source tree, so nothing swapped in since the check
// leads them out of it.
Result<bool> copyOver(const std::string& source, const std::string& target) {
  ORVO_ASSIGN_OR_RETURN(auto below, dir::OpenBelowSrc(target));
  const auto& [tree, rel] = below;
  ORVO_TRY_WRAP(tree.MakeDirectories(base::Dir(rel)), "failed to create target directory");
  auto data = base::ReadRegularFile(source, kMaxOverrideBytes);
  if (!data) return Fail(Wrap(std::move(data).error(), "failed to read source file"));
  // A target that already holds these bytes keeps its file time: rewriting
  // it would make the build recompile everything that includes it.
  auto written = tree.WriteFileIfChanged(rel, *data, 0644, /*followLast=*/true);
  if (!written) return Fail(Wrap(std::move(written).error(), "failed to write target file"));
  return *written;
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

Status ApplyOverrides(const config::Config& cfg, const types::OS& os, types::Force /*force*/,
                      types::DryRun dryRunFlag) {
  const bool dryRun = dryRunFlag == types::DryRun::kYes;
  ORVO_ASSIGN_OR_RETURN(auto overrides, GetApplicableOverrides(cfg, os));
  // Every target is judged before the first is written.
  for (const auto& info : overrides) {
    if (dryRun) break;
    if (auto allowed = dir::CheckModifiable(dir::GetSrcPath(info.Target), true); !allowed) {
      return Fail(
          Wrapf(std::move(allowed).error(), "failed to apply override {} -> {}", info.Source, info.Target));
    }
  }
  int count = 0;
  int upToDate = 0;
  for (const auto& info : overrides) {
    base::Outcome outcome{"override", info.Source, info.Target, "", "would_apply", ""};
    if (dryRun) {
      logging::Infof("📄 {} -> {}\n", info.Source, info.Target);
      base::outcomes::Record(std::move(outcome));
      ++count;
      continue;
    }
    // Judged above: the copies before it make directories and regular
    // files only, which move no target out of bounds.
    auto copied = copyOver(dir::GetOrvoPath(info.Source), dir::GetSrcPath(info.Target));
    if (copied && !*copied) {
      logging::Infof("📄 {} -> {} (up to date)\n", info.Source, info.Target);
      ++upToDate;
    } else {
      logging::Infof("📄 {} -> {}\n", info.Source, info.Target);
    }
    if (!copied) {
      Error failed =
          Wrapf(std::move(copied).error(), "failed to apply override {} -> {}", info.Source, info.Target);
      base::outcomes::RecordFailure(outcome, failed.message());
      return Fail(std::move(failed));
    }
    outcome.result = *copied ? "applied" : "up_to_date";
    base::outcomes::Record(std::move(outcome));
    ++count;
  }
  if (dryRun) {
    logging::Infof("🔍 Would apply {} file overrides\n", count);
  } else if (upToDate == 0) {
    logging::Infof("✅ Applied {} file overrides\n", count);
  } else {
    logging::Infof("✅ Applied {} file overrides, {} up to date\n", count - upToDate, upToDate);
  }
  return Ok();
}

Result<bool> Apply(const std::string& source, const std::string& target) {
  ORVO_TRY(dir::CheckModifiable(target, /*followLast=*/true));
  return copyOver(source, target);
}

Result<int> RevertOverrides(const config::Config& cfg, const types::OS& os, types::Force force,
                            types::DryRun dryRun) {
  ORVO_ASSIGN_OR_RETURN(auto overrides, GetApplicableOverrides(cfg, os));
  int count = 0;
  for (const auto& info : overrides) {
    if (auto reverted = Revert(info.Target, force, dryRun); !reverted) {
      return Fail(
          Wrapf(std::move(reverted).error(), "failed to revert override {} -> {}", info.Source, info.Target));
    }
    ++count;
  }
  return count;
}

Status Revert(const std::string& target, types::Force /*force*/, types::DryRun /*dryRun*/) {
  // "--" keeps a target named like a branch or an option from being read as
  // one, and a literal pathspec one with "*" or "[" from restoring others.
  return git::RunChecked({"checkout", "--", target}, dir::SrcDir(), git::Streams::kTerminal,
                         git::Pinned::kFormat);
}

bool IsValid(const std::string& /*source*/, const std::string& target) {
  struct stat st{};
  return ::stat(dir::GetSrcPath(target).c_str(), &st) == 0;
}

}  // namespace orvo::override
