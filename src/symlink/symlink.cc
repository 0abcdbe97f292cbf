#include "symlink/symlink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/logging.h"
#include "base/path.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "outcomes/outcomes.h"

namespace orvo::symlink {

namespace {

constexpr std::string_view kDirectorySuffix = "/*";

bool isDirectoryRule(const std::string& source) { return base::EndsWith(source, kDirectorySuffix); }

std::string withoutDirectorySuffix(const std::string& text) {
  return text.substr(0, text.size() - kDirectorySuffix.size());
}

// Whether the cleaned absolute `path` lies below src/ (or is src/ itself,
// when `allowSrc`).
bool insideSrc(const std::string& path, bool allowSrc) {
  const std::string& src = dir::SrcDir();
  if (path == src) return allowSrc;
  std::string prefix = src == "/" ? src : src + "/";
  return base::StartsWith(path, prefix);
}

// Under --force a target is removed with everything below it, so a rule
// must never reach outside the tree the tool manages. A directory rule may
// name src/ itself: its links go one level below.
Status checkTarget(const config::SymlinkRule& rule) {
  bool directoryRule = isDirectoryRule(rule.Source);
  std::string target = dir::GetSrcPath(rule.Target);
  if (!insideSrc(target, directoryRule)) {
    return Failf("refusing symlink rule {} -> {}: target {} is not inside the src directory", rule.Source,
                 rule.Target, target);
  }
  // The text is inside; where it leads is judged too. A directory rule's
  // own links are judged one by one as they are made.
  if (directoryRule) return Ok();
  if (auto allowed = dir::CheckModifiable(target, /*followLast=*/false); !allowed) {
    return Fail(
        Wrapf(std::move(allowed).error(), "refusing symlink rule {} -> {}", rule.Source, rule.Target));
  }
  return Ok();
}

Error notEmpty(const std::string& target) {
  return Errorf(
      "target is a directory that is not empty (--force replaces only files, links and empty "
      "directories): {}",
      target);
}

// Whether `target` is a real directory (not a link to one) with entries.
bool nonEmptyDirectory(const std::string& target) {
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  auto names = base::ReadDirNames(target);
  return !names || !names->empty();
}

// The links a rule makes, as (source, target) relative to the orvo and src
// directories; a directory rule whose directory cannot be read makes none
// here (its reading fails where the links are made).
std::vector<std::pair<std::string, std::string>> linksOf(const config::SymlinkRule& rule) {
  if (!isDirectoryRule(rule.Source)) return {{rule.Source, rule.Target}};
  std::vector<std::pair<std::string, std::string>> links;
  auto names = base::ReadDirNames(withoutDirectorySuffix(dir::GetOrvoPath(rule.Source)));
  if (!names) return links;
  std::string targetDir = rule.Target;
  while (base::EndsWith(targetDir, "/")) targetDir.pop_back();
  for (const auto& name : *names) {
    links.emplace_back(withoutDirectorySuffix(rule.Source) + "/" + name, targetDir + "/" + name);
  }
  return links;
}

// Under --force, a directory with content in a link's way is refused
// before any link is made.
Status checkNothingWouldBeLost(const config::SymlinkRule& rule) {
  for (const auto& [source, target] : linksOf(rule)) {
    std::string absTarget = dir::GetSrcPath(target);
    if (!Exists(dir::GetOrvoPath(source), absTarget) && nonEmptyDirectory(absTarget)) {
      return Fail(Wrapf(notEmpty(absTarget), "failed to create symlink {} -> {}", source, target));
    }
  }
  return Ok();
}

}  // namespace

Status ApplySymlinks(const config::Config& cfg, const types::OS& os, types::Force force,
                     types::DryRun dryRun) {
  for (const auto& rule : cfg.Symlinks) ORVO_TRY(checkTarget(rule));
  if (force == types::Force::kYes && dryRun == types::DryRun::kNo) {
    for (const auto& rule : cfg.Symlinks) ORVO_TRY(checkNothingWouldBeLost(rule));
  }

  int count = 0;
  for (const auto& rule : cfg.Symlinks) {
    logging::Infof("🔗 {} -> {}\n", rule.Source, rule.Target);
    if (!isDirectoryRule(rule.Source)) {
      ORVO_TRY(ApplySymlink(rule.Source, rule.Target, os, force, dryRun));
      ++count;
      continue;
    }
    std::string pattern = dir::GetOrvoPath(rule.Source);
    auto names = base::ReadDirNames(withoutDirectorySuffix(pattern));
    if (!names) return Fail(Wrapf(std::move(names).error(), "failed to read directory {}", pattern));
    std::string sourceDir = withoutDirectorySuffix(rule.Source);
    std::string targetDir = rule.Target;
    while (base::EndsWith(targetDir, "/")) targetDir.pop_back();
    for (const auto& name : *names) {
      ORVO_TRY(ApplySymlink(sourceDir + "/" + name, targetDir + "/" + name, os, force, dryRun));
      ++count;
    }
  }
  if (dryRun == types::DryRun::kYes) {
    logging::Infof("🔍 Would create {} symlinks\n", count);
  } else {
    logging::Infof("✅ Created {} symlinks\n", count);
  }
  return Ok();
}

Status ApplySymlink(const std::string& source, const std::string& target, const types::OS& /*os*/,
                    types::Force force, types::DryRun dryRun) {
  std::string absSource = dir::GetOrvoPath(source);
  std::string absTarget = dir::GetSrcPath(target);
  if (!insideSrc(absTarget, false)) {
    return Failf("refusing symlink {} -> {}: target {} is not inside the src directory", source, target,
                 absTarget);
  }
  outcomes::Outcome outcome{"symlink", source, target, "", "", ""};
  auto record = [&outcome](std::string result) {
    outcome.result = std::move(result);
    outcomes::Record(outcome);
  };
  if (dryRun == types::DryRun::kYes) {
    record("would_create");
    return Ok();
  }
  // Judged again although its rule was: a link an earlier rule made may
  // now lie on this target's way.
  if (auto allowed = dir::CheckModifiable(absTarget, /*followLast=*/false); !allowed) {
    Error refused = Wrapf(std::move(allowed).error(), "failed to create symlink {} -> {}", source, target);
    outcomes::RecordFailure(outcome, refused.message());
    return Fail(std::move(refused));
  }
  if (Exists(absSource, absTarget)) {
    logging::Infof("☑️ Symlink already exists, skipping: {} -> {}\n", source, target);
    record("exists");
    return Ok();
  }
  if (auto made = Apply(absSource, absTarget, force); !made) {
    Error failed = Wrapf(std::move(made).error(), "failed to create symlink {} -> {}", source, target);
    outcomes::RecordFailure(outcome, failed.message());
    return Fail(std::move(failed));
  }
  logging::Infof("✅ Symlink created: {} -> {}\n", source, target);
  record("created");
  return Ok();
}

bool Exists(const std::string& source, const std::string& target) {
  // readlink itself refuses anything that is not a link.
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      return std::string_view(buffer.data(), static_cast<size_t>(n)) == source;
    }
    buffer.resize(buffer.size() * 2);
  }
}

Status Apply(const std::string& source, const std::string& target, types::Force force) {
  // Every change walks from the held source tree: a folder swapped for a
  // link since the checks cannot lead it out.
  ORVO_ASSIGN_OR_RETURN(auto below, dir::OpenBelowSrc(target));
  const auto& [tree, rel] = below;
  ORVO_TRY_WRAP(tree.MakeDirectories(base::Dir(rel)), "failed to create target directory");
  ORVO_ASSIGN_OR_RETURN(auto existing, tree.Look(rel));
  if (existing) {
    if (force == types::Force::kNo)
      return Failf("target already exists (use --force to overwrite): {}", target);
    // A directory with anything in it may hold work of the user's that
    // nothing else keeps: only an empty one gives way.
    if (S_ISDIR(existing->st_mode)) {
      ORVO_ASSIGN_OR_WRAP(bool removed, tree.RemoveEmptyDirectory(rel), "failed to remove existing target");
      if (!removed) return Fail(notEmpty(target));
    } else {
      ORVO_TRY_WRAP(tree.RemoveFile(rel), "failed to remove existing target");
    }
  }
  ORVO_TRY_WRAP(tree.CreateSymlink(source, rel), "failed to create symlink");
  return Ok();
}

std::string CheckSymlinkStatus(const std::string& /*source*/, const std::string& target) {
  std::string path = dir::GetSrcPath(target);
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (!S_ISLNK(st.st_mode)) return "not_symlink";
  if (::stat(path.c_str(), &st) != 0) return "broken";
  return "created";
}

void ShowStatus(const config::Config& cfg) {
  int created = 0;
  int missing = 0;
  int broken = 0;
  if (!cfg.Symlinks.empty()) {
    fmt::print("\n📁 Configured Symlinks ({})\n", cfg.Symlinks.size());
    for (const auto& rule : cfg.Symlinks) {
      std::string status = CheckSymlinkStatus(rule.Source, rule.Target);
      if (status == "created") {
        fmt::print("  ✅ {} → {}\n", rule.Source, rule.Target);
        ++created;
      } else if (status == "missing") {
        fmt::print("  ❌ {} → {} (missing)\n", rule.Source, rule.Target);
        ++missing;
      } else if (status == "broken") {
        fmt::print("  ⚠️  {} → {} (broken)\n", rule.Source, rule.Target);
        ++broken;
      }
    }
  }
  fmt::print("\nSymlink Summary: {} total, {} created, {} missing, {} broken\n", cfg.Symlinks.size(), created,
             missing, broken);
}

}  // namespace orvo::symlink
