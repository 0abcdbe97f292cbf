#include "patch/authoring.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "git/git.h"
#include "override/override.h"
#include "patch/catalogue.h"
#include "patch/description.h"
#include "patch/header.h"
#include "platform/platform.h"
#include "rebrand/rebrand.h"

namespace orvo::patch {

namespace {

// `git <args>` in the source directory with its output collected; a run
// that ends with another status than those in `fine` is an error ("exit
// status N"), its error output dropped.
Result<std::string> gitOutput(const std::vector<std::string>& args, std::initializer_list<int> fine = {0}) {
  ORVO_ASSIGN_OR_RETURN(auto result,
                        git::Run(args, dir::SrcDir(), git::Streams::kCapture, git::Pinned::kFormat));
  if (!result.exit_code || std::find(fine.begin(), fine.end(), *result.exit_code) == fine.end()) {
    return Fail(base::ExitError(result));
  }
  return std::move(result.out);
}

std::vector<std::string> diffArgs() {
  std::vector<std::string> args = {"diff"};
  args.insert(args.end(), git::PatchTextOptions().begin(), git::PatchTextOptions().end());
  return args;
}

// Whether git's index holds `file`.
Result<bool> inIndex(const std::string& file) {
  ORVO_ASSIGN_OR_RETURN(std::string listed, gitOutput({"ls-files", "-z", "--", file}));
  for (const std::string& name : base::Split(listed, '\0')) {
    if (name == file) return true;
  }
  return false;
}

// Why `text` cannot be a catalogue patch of `file`, or "". A patch names
// its file in its "--- "/"+++ " lines and carries lines to change: git
// writes neither for a binary file, a mode alone or an empty file, and
// two differences for a change of type.
std::string unusable(std::string_view text, const std::string& file) {
  int differences = 0;
  bool inHeader = false, names = false, binary = false;
  for (std::string_view rest = text, line; base::NextLine(rest, line);) {
    if (base::StartsWith(line, "diff --git ")) {
      ++differences;
      inHeader = true;
      continue;
    }
    if (!inHeader) continue;
    if (base::StartsWith(line, "@@")) {
      inHeader = false;
    } else if (base::StartsWith(line, "+++ ")) {
      names = true;
    } else if (base::StartsWith(line, "Binary files ") || base::StartsWith(line, "GIT binary patch")) {
      binary = true;
    }
  }
  if (differences > 1) {
    return fmt::format(
        "cannot create a patch for {}: it changed its type (a file became a link, or the other way round); "
        "an override or a symlink rule carries that",
        file);
  }
  if (binary) {
    return fmt::format(
        "cannot create a patch for {}: it is a binary file, which a patch cannot carry; an override "
        "replaces such a file whole",
        file);
  }
  if (!names) {
    return fmt::format(
        "cannot create a patch for {}: its change has no lines (only its mode changed, or it is empty); "
        "an override replaces such a file whole",
        file);
  }
  return "";
}

// The patch text of `file` (relative to src), "" when it has no
// difference: its whole difference from the checked-out commit, or for a
// file git does not know, its difference from nothing. The user's index
// is never written.
Result<std::string> patchText(const std::string& file, bool onDisk) {
  std::vector<std::string> args = diffArgs();
  args.insert(args.end(), {"HEAD", "--", file});
  ORVO_ASSIGN_OR_WRAP(auto text, gitOutput(args), "failed to generate diff");
  if (text.empty() && onDisk) {
    ORVO_ASSIGN_OR_WRAP(auto known, inIndex(file), "failed to generate diff");
    if (!known) {
      args = diffArgs();
      args.insert(args.end(), {"--no-index", "--", "/dev/null", file});
      // Without an index git answers 1 for "they differ".
      ORVO_ASSIGN_OR_WRAP(text, gitOutput(args, {0, 1}), "failed to generate diff");
    }
  }
  if (text.empty()) return text;
  if (std::string why = unusable(text, file); !why.empty()) return Fail(Error(std::move(why)));
  return text;
}

// Fails when the file at `patchPath` is a patch of another file than
// `file`, or of files that cannot be told: a name is never taken from the
// patch of another file. A file that names none (an empty one) may be
// replaced; so may anything that is not a regular file, which the write
// then reports.
Status checkNameFree(const std::string& patchPath, const std::string& file) {
  struct stat st{};
  if (::stat(patchPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Ok();
  const std::string shown = ShownPatchPath(patchPath);
  auto names = ExtractFilesFromPatch(patchPath);
  if (!names) {
    return Failf(
        "patch {} is in the way and which file it changes cannot be told ({}); rename it (any name ending in "
        ".patch keeps it in the catalogue) and run again",
        shown, names.error().message());
  }
  if (names->empty() || (names->size() == 1 && names->front() == file)) return Ok();
  return Failf(
      "patch {} holds the change of {}, not of {}; rename it (any name ending in .patch keeps it in the "
      "catalogue) and run again",
      shown, base::JoinStrings(*names, ", "), file);
}

std::string patchDir(const config::Config& cfg, const types::OS& targetOS) {
  std::string dir = CatalogueDir(cfg);
  if (!targetOS.empty()) dir = base::JoinPath(dir, platform::PatchFolderOf(targetOS));
  return dir;
}

// `diff` with the description the patch at `patchPath` carries from now
// on: `given`, or the one the file has now.
Result<std::string> describedPatch(const std::string& patchPath, const std::string& diff,
                                   const std::optional<std::string>& given) {
  if (given) return *given + diff;
  ORVO_ASSIGN_OR_WRAP(auto kept, ReadDescription(patchPath), "failed to read the description of the patch");
  return kept + diff;
}

// Writes `text` to `patchPath` unless it already holds it: true when it
// wrote.
Result<bool> writePatch(const std::string& patchPath, std::string_view text) {
  ORVO_TRY(dir::CheckInsideOrvoDir(patchPath));
  if (auto made = base::MkdirAll(base::Dir(patchPath), 0755); !made) {
    return Fail(Wrap(std::move(made).error(), "failed to create patch directory"));
  }
  // Replaced whole: an interrupted run must never leave half a patch in
  // the catalogue.
  return base::WriteFileIfChanged(patchPath, text, 0644);
}

// CreatePatchFromFile, into `destination` when given (a patch of the
// catalogue to rewrite), else where GetPatchPath says.
Status createPatch(const config::Config& cfg, const std::string& filePath, const types::OS& targetOS,
                   const std::optional<std::string>& destination, types::DryRun dryRun,
                   const std::optional<std::string>& description = std::nullopt) {
  fmt::print("📝 Creating patch for: {}\n", filePath);
  ORVO_ASSIGN_OR_WRAP(auto normalized, dir::NormalizeFilePathToSrc(filePath),
                      "failed to normalize file path");
  fmt::print("🔍 Normalized path: {}\n", normalized);

  std::string fullPath = dir::GetSrcPath(normalized);
  struct stat st{};
  const bool onDisk = ::lstat(fullPath.c_str(), &st) == 0;
  // A patch holds one file; git would put a whole directory into it.
  if (onDisk && S_ISDIR(st.st_mode)) {
    return Failf("cannot create a patch for a directory: {} (resolved to: {})", filePath, fullPath);
  }
  auto text = patchText(normalized, onDisk);
  if (!text) {
    // The refusals of the difference itself read as they are.
    if (text.error().cause() == nullptr) return Fail(std::move(text).error());
    return Fail(Wrap(std::move(text).error(), "failed to generate patch"));
  }
  if (text->empty()) {
    if (!onDisk) return Failf("file not found: {} (resolved to: {})", filePath, fullPath);
    return Failf("no modifications found for: {}", normalized);
  }

  std::string patchPath;
  if (destination) {
    patchPath = *destination;
  } else {
    auto chosen = GetPatchPath(cfg, normalized, targetOS);
    if (!chosen) {
      if (chosen.error().cause() == nullptr) return Fail(std::move(chosen).error());
      return Fail(Wrap(std::move(chosen).error(), "failed to get patch path"));
    }
    patchPath = std::move(*chosen);
  }

  ORVO_ASSIGN_OR_WRAP(auto described, describedPatch(patchPath, *text, description),
                      "failed to generate patch");
  if (dryRun == types::DryRun::kYes) {
    fmt::print("🔍 Would create patch: {}\n{}", patchPath, described);
    return Ok();
  }
  ORVO_ASSIGN_OR_WRAP(auto written, writePatch(patchPath, described), "failed to generate patch");
  if (written) {
    fmt::print("✅ Created patch: {}\n", patchPath);
  } else {
    fmt::print("✅ Patch up to date: {}\n", patchPath);
  }
  fmt::print("   Original file: {}\n", normalized);
  return Ok();
}

bool isAtOrBelow(const std::string& path, const std::string& top) {
  return path == top || base::StartsWith(path, top + "/");
}

// The source-relative paths no generated patch may cover: the targets of
// the overrides, and the links the symlink rules make (and so whatever
// git had below them).
Result<std::vector<std::string>> toolOwnedPaths(const config::Config& cfg) {
  std::vector<std::string> owned;
  auto overrides = override::DiscoverOverrides(cfg);
  if (!overrides) return Fail(std::move(overrides).error());
  for (const auto& [source, target] : *overrides) owned.push_back(base::Clean(target));
  for (const auto& rule : cfg.Symlinks) {
    if (!base::EndsWith(rule.Source, "/*")) {
      owned.push_back(base::Clean(rule.Target));
      continue;
    }
    std::string sourceDir = dir::GetOrvoPath(rule.Source.substr(0, rule.Source.size() - 2));
    auto names = base::ReadDirNames(sourceDir);
    if (!names) continue;
    for (const auto& name : *names) owned.push_back(base::Clean(rule.Target + "/" + name));
  }
  return owned;
}

// Target -> the catalogue patches for `os` (its own folder's and the
// all-platform ones) that change it and nothing else.
std::map<std::string, std::vector<std::string>> cataloguePatchesFor(const config::Config& cfg,
                                                                    const types::OS& os) {
  std::map<std::string, std::vector<std::string>> byTarget;
  for (const std::string& path : DiscoverPatches(cfg)) {
    types::OS platform = PlatformFromPath(cfg, path);
    if (!platform.empty() && platform != os) continue;
    auto names = ExtractFilesFromPatch(path);
    if (names && names->size() == 1) byTarget[names->front()].push_back(path);
  }
  return byTarget;
}

}  // namespace

std::string PatchFileName(const std::string& normalizedPath) {
  std::string name = normalizedPath;
  std::replace(name.begin(), name.end(), '/', '_');
  return name + ".patch";
}

Result<std::string> GetPatchPath(const config::Config& cfg, const std::string& normalizedPath,
                                 const types::OS& targetOS) {
  std::string dir = patchDir(cfg, targetOS);
  ORVO_TRY_WRAP(dir::CheckInsideOrvoDir(dir), "failed to create patches directory");
  std::string patchPath = base::JoinPath(dir, PatchFileName(normalizedPath));
  ORVO_TRY(checkNameFree(patchPath, normalizedPath));
  return patchPath;
}

Status GeneratePatch(const std::string& filePath, const std::string& patchPath) {
  ORVO_ASSIGN_OR_RETURN(std::string text, patchText(filePath, base::LookAt(dir::GetSrcPath(filePath)).there));
  if (text.empty()) return Failf("no modifications found for: {}", filePath);
  ORVO_ASSIGN_OR_RETURN(std::string described, describedPatch(patchPath, text, std::nullopt));
  ORVO_TRY(writePatch(patchPath, described));
  return Ok();
}

Result<std::string> CurrentPatchText(const std::string& file) {
  return patchText(file, base::LookAt(dir::GetSrcPath(file)).there);
}

Status CreatePatchFromFile(const config::Config& cfg, const std::string& filePath, const types::OS& targetOS,
                           types::DryRun dryRun, const std::optional<std::string>& description) {
  return createPatch(cfg, filePath, targetOS, std::nullopt, dryRun, description);
}

Result<std::vector<std::string>> ListModifiedSrcFiles() {
  ORVO_ASSIGN_OR_WRAP(auto out, gitOutput({"diff", "--name-only", "--diff-filter=M"}),
                      "failed to get modified files");
  return ParseModifiedFiles(out);
}

std::vector<std::string> ParseModifiedFiles(std::string_view output) {
  std::vector<std::string> files;
  // One name a line; a blank at either end of one belongs to that name.
  for (std::string& name : base::Split(output, '\n')) {
    // git writes a name with unusual bytes in C quotes.
    if (std::string unquoted; name.starts_with('"') && UnquoteName(name, unquoted))
      name = std::move(unquoted);
    // The tool's own directory is versioned with the browser, not patched.
    if (name.empty() || base::StartsWith(name, "orvo/")) continue;
    files.push_back(std::move(name));
  }
  return files;
}

Result<std::vector<std::string>> ListFilesChangedSinceCheckout() {
  ORVO_ASSIGN_OR_WRAP(
      auto out, gitOutput({"diff", "--name-only", "-z", "--no-renames", "--diff-filter=AMDT", "HEAD", "--"}),
      "failed to get modified files");
  std::vector<std::string> files;
  for (std::string& name : base::Split(out, '\0')) {
    // The tool's own directory is versioned with the browser, not patched.
    if (name.empty() || base::StartsWith(name, "orvo/")) continue;
    files.push_back(std::move(name));
  }
  return files;
}

Status GeneratePatches(const config::Config& cfg, bool dryRun) {
  ORVO_ASSIGN_OR_RETURN(auto changed, ListFilesChangedSinceCheckout());
  ORVO_ASSIGN_OR_RETURN(auto owned, toolOwnedPaths(cfg));
  std::vector<std::string> files;
  for (std::string& name : changed) {
    bool ownedByTool = std::any_of(owned.begin(), owned.end(),
                                   [&name](const std::string& top) { return isAtOrBelow(name, top); });
    if (!ownedByTool) files.push_back(std::move(name));
  }
  rebrand::DropOwnFiles(files);
  if (files.empty()) {
    fmt::print("✅ No modified files found.\n");
    return Ok();
  }
  fmt::print("📝 Generating patches for {} modified files...\n", files.size());
  if (dryRun) {
    for (const std::string& name : files) fmt::print("🔍 Would create patch for {}\n", name);
    fmt::print("✅ Done. {} patches processed.\n", files.size());
    return Ok();
  }

  ORVO_ASSIGN_OR_WRAP(auto os, platform::GetTargetOS(), "failed to determine target OS");
  const auto existing = cataloguePatchesFor(cfg, os);
  int count = 0;
  std::vector<std::string> failed;
  for (const std::string& name : files) {
    // A file one patch of this platform already changes keeps that patch,
    // in its own folder; a difference cannot be split between several.
    std::optional<std::string> destination;
    Status created;
    if (auto found = existing.find(name); found != existing.end() && found->second.size() == 1) {
      destination = found->second.front();
    }
    if (auto found = existing.find(name); found != existing.end() && found->second.size() > 1) {
      std::vector<std::string> shown;
      for (const std::string& path : found->second) shown.push_back(ShownPatchPath(path));
      created = Failf("{} patches change it on this platform ({}); a difference cannot be split between them",
                      shown.size(), base::JoinStrings(shown, ", "));
    } else {
      created = createPatch(cfg, dir::GetSrcPath(name), "", destination, types::DryRun::kNo);
    }
    if (!created) {
      fmt::print("❌ Failed to create patch for {}: {}\n", name, created.error().message());
      failed.push_back(name);
      continue;
    }
    ++count;
  }
  fmt::print("✅ Done. {} patches processed.\n", count);
  if (!failed.empty()) return Failf("failed to create patches for: {}", base::JoinStrings(failed, ", "));
  return Ok();
}

}  // namespace orvo::patch
