/*
 * Collects completion words from the configuration, the patch catalogue and the list of changed
 * files. A source that fails yields an empty list instead of an error, and file paths pass through
 * fromHere so that they fit the user's current directory.
 */
#include "cmd/candidates.h"

#include "base/path.h"
#include "config/config.h"
#include "dir/dir.h"
#include "patch/authoring.h"
#include "patch/catalogue.h"

namespace orvo::cmd {

namespace {

// `path` as typed from the working directory.
std::string fromHere(const std::string& path) {
  // From /w/src, /w/src/a/b.patch becomes a/b.patch. Without a working directory or a relative
  // form, the path is offered unchanged.
  auto cwd = base::Getwd();
  if (!cwd) return path;
  auto rel = base::Rel(*cwd, path);
  return rel ? *rel : path;
}

}  // namespace

std::vector<std::string> VariantCandidates() {
  auto cfg = config::Load();
  if (!cfg) return {};
  std::vector<std::string> variants;
  for (const auto& [name, build] : (*cfg)->Build.Variant) variants.push_back(name);
  return variants;
}

std::vector<std::string> PatchFileCandidates() {
  auto cfg = config::Load();
  if (!cfg) return {};
  std::vector<std::string> files;
  for (const std::string& path : patch::DiscoverPatches(**cfg)) files.push_back(fromHere(path));
  return files;
}

std::vector<std::string> ChangedFileCandidates() {
  auto changed = patch::ListFilesChangedSinceCheckout();
  if (!changed) return {};
  std::vector<std::string> files;
  for (const std::string& name : *changed) files.push_back(fromHere(dir::GetSrcPath(name)));
  return files;
}

}  // namespace orvo::cmd
