#include "patch/authoring.h"

#include <algorithm>

#include <fmt/format.h>

#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "git/git.h"
#include "patch/catalogue.h"
#include "patch/header.h"

namespace orvo::patch {

namespace {

// `git <args>` in the source directory with its output collected; a run
// that fails is an error ("exit status N"), its error output dropped.
Result<std::string> gitOutput(const std::vector<std::string>& args) {
  ORVO_ASSIGN_OR_RETURN(auto result,
                        git::Run(args, dir::SrcDir(), git::Streams::kCapture, git::Pinned::kFormat));
  if (!result.Success()) return Fail(base::ExitError(result));
  return std::move(result.out);
}

}  // namespace

std::string PatchFileName(const std::string& normalizedPath) {
  std::string name = normalizedPath;
  std::replace(name.begin(), name.end(), '/', '_');
  return name + ".patch";
}

Result<std::string> GetPatchPath(const config::Config& cfg, const std::string& normalizedPath,
                                 const types::OS& targetOS) {
  std::string patchDir = CatalogueDir(cfg);
  if (!targetOS.empty()) {
    patchDir = base::JoinPath(patchDir, targetOS == "darwin" ? std::string("macOS") : targetOS);
  }
  ORVO_TRY_WRAP(dir::CheckInsideOrvoDir(patchDir), "failed to create patches directory");
  if (auto made = base::MkdirAll(patchDir, 0755); !made) {
    return Fail(Wrap(std::move(made).error(), "failed to create patches directory"));
  }
  return base::JoinPath(patchDir, PatchFileName(normalizedPath));
}

Status GeneratePatch(const std::string& filePath, const std::string& patchPath) {
  ORVO_TRY(dir::CheckInsideOrvoDir(patchPath));
  if (auto made = base::MkdirAll(base::Dir(patchPath), 0755); !made) {
    return Fail(Wrap(std::move(made).error(), "failed to create patch directory"));
  }
  std::vector<std::string> args = {"diff"};
  args.insert(args.end(), git::PatchTextOptions().begin(), git::PatchTextOptions().end());
  args.insert(args.end(), {"--", filePath});
  auto diff = gitOutput(args);
  if (!diff) return Fail(Wrap(std::move(diff).error(), "failed to generate diff"));
  // An interrupted run must never leave half a patch in the catalogue.
  return base::WriteFileAtomically(patchPath, *diff, 0644);
}

Status CreatePatchFromFile(const config::Config& cfg, const std::string& filePath, const types::OS& targetOS,
                           WrittenPatches* written) {
  fmt::print("📝 Creating patch for: {}\n", filePath);
  auto normalized = dir::NormalizeFilePathToSrc(filePath);
  if (!normalized) return Fail(Wrap(std::move(normalized).error(), "failed to normalize file path"));
  fmt::print("🔍 Normalized path: {}\n", *normalized);

  std::string fullPath = dir::GetSrcPath(*normalized);
  if (!dir::PathExists(fullPath)) {
    return Failf("file not found: {} (resolved to: {})", filePath, fullPath);
  }
  // A patch holds one file; git would put a whole directory into it.
  if (struct stat st{}; ::lstat(fullPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Failf("cannot create a patch for a directory: {} (resolved to: {})", filePath, fullPath);
  }
  ORVO_ASSIGN_OR_RETURN(bool modified, git::HasModifications(*normalized));
  if (!modified) return Failf("no modifications found for: {}", *normalized);

  auto patchPath = GetPatchPath(cfg, *normalized, targetOS);
  if (!patchPath) return Fail(Wrap(std::move(patchPath).error(), "failed to get patch path"));
  if (written != nullptr) {
    auto earlier = written->find(*patchPath);
    if (earlier != written->end() && earlier->second != *normalized) {
      return Failf("patch {} was already written for {} in this run", *patchPath, earlier->second);
    }
  }
  if (auto generated = GeneratePatch(*normalized, *patchPath); !generated) {
    return Fail(Wrap(std::move(generated).error(), "failed to generate patch"));
  }
  if (written != nullptr) (*written)[*patchPath] = *normalized;

  fmt::print("✅ Created patch: {}\n", *patchPath);
  fmt::print("   Original file: {}\n", *normalized);
  return Ok();
}

Result<std::vector<std::string>> ListModifiedSrcFiles() {
  auto out = gitOutput({"diff", "--name-only", "--diff-filter=M"});
  if (!out) return Fail(Wrap(std::move(out).error(), "failed to get modified files"));
  return ParseModifiedFiles(*out);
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

Status GeneratePatches(const config::Config& cfg, bool dryRun) {
  ORVO_ASSIGN_OR_RETURN(auto files, ListModifiedSrcFiles());
  if (files.empty()) {
    fmt::print("✅ No modified files found.\n");
    return Ok();
  }
  fmt::print("📝 Generating patches for {} modified files...\n", files.size());
  int count = 0;
  WrittenPatches written;
  std::vector<std::string> failed;
  for (const std::string& name : files) {
    if (dryRun) {
      fmt::print("🔍 Would create patch for {}\n", name);
      ++count;
      continue;
    }
    if (auto created = CreatePatchFromFile(cfg, dir::GetSrcPath(name), "", &written); !created) {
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
