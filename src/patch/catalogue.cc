#include "patch/catalogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "base/fs.h"
#include "base/logging.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"

namespace orvo::patch {

namespace {

// Lines longer than this (line end included) make a patch unreadable, as
// with a line reader over a 64 KiB buffer.
constexpr size_t kMaxLineWithEnd = 65536;

struct PlatformDir {
  const char* dir;
  const char* os;
};
// Read in this order, after the catalogue's own patches.
constexpr PlatformDir kPlatformDirs[] = {
    {"windows", "windows"},
    {"linux", "linux"},
    {"macOS", "darwin"},
};

// Full paths of the "*.patch" entries of `dir`, sorted by name.
std::vector<std::string> listPatchFiles(const std::string& dir) {
  auto names = base::ReadDirNames(dir);
  std::vector<std::string> paths;
  if (!names) return paths;
  for (const auto& name : *names) {
    if (base::EndsWith(name, ".patch")) paths.push_back(base::JoinPath(dir, name));
  }
  return paths;
}

// The name a "--- " or "+++ " line gives, or "" when it names nothing. git
// writes a name with unusual bytes in C quotes, and ends a name that holds a
// blank with a tab; any other name ends at the first white space.
std::string headerName(std::string_view line) {
  std::string_view rest = line.substr(4);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  std::string name;
  if (rest.empty() || rest.front() != '"' || !UnquoteName(rest, name)) {
    size_t end = rest.find('\t');
    if (end == std::string_view::npos) {
      end = std::find_if(rest.begin(), rest.end(),
                         [](char c) { return std::isspace(static_cast<unsigned char>(c)); }) -
            rest.begin();
    }
    name = rest.substr(0, end);
  }
  if (name.empty() || name == "/dev/null") return "";
  if (base::StartsWith(name, "a/") || base::StartsWith(name, "b/")) name.erase(0, 2);
  return name;
}

// The target the header names of `filename` give, or "" with a
// diagnostic line.
std::string targetOf(const std::string& filename, const Result<std::vector<std::string>>& files) {
  if (!files) {
    logging::Logf("Failed to extract files from patch: {}", files.error().message());
    return "";
  }
  if (files->empty()) {
    logging::Logf("No files found in patch: {}", filename);
    return "";
  }
  if (files->size() > 1) logging::Logf("Multiple files found in patch: {}", filename);
  return files->front();
}

}  // namespace

std::string Info::TargetPath() const { return base::JoinClean(dir::SrcDir(), File); }

std::string CatalogueDir(const config::Config& cfg) { return dir::GetOrvoPath(cfg.Patches); }

std::vector<std::string> DiscoverPatches(const config::Config& cfg) {
  std::string catalogue = CatalogueDir(cfg);
  std::vector<std::string> paths = listPatchFiles(catalogue);
  for (const auto& platform : kPlatformDirs) {
    auto more = listPatchFiles(base::JoinPath(catalogue, platform.dir));
    paths.insert(paths.end(), more.begin(), more.end());
  }
  return paths;
}

std::vector<Info> GetApplicablePatches(const config::Config& cfg) {
  std::vector<Info> records = ListCatalogue(cfg);
  ReadRecords(cfg, records);
  return records;
}

std::vector<Info> ListCatalogue(const config::Config& cfg) {
  std::vector<Info> records;
  for (const auto& path : DiscoverPatches(cfg)) {
    Info info;
    info.Patch = base::Base(path);
    info.Platform = detectPlatformFromPath(cfg, path);
    records.push_back(std::move(info));
  }
  return records;
}

void ReadRecords(const config::Config& cfg, std::vector<Info>& records) {
  for (Info& info : records) {
    std::string path = resolvePatchPath(cfg, info);
    // One read serves the target and, later, the batched judgement.
    auto text = base::ReadRegularFile(path, kMaxPatchFileBytes);
    info.File = targetOf(
        path, text ? ExtractFilesFromPatchText(*text) : Result<std::vector<std::string>>(Fail(text.error())));
    if (text) {
      auto scan = std::make_shared<PatchScan>();
      AddHeaderNames(*text, scan->headers);
      scan->bytes = text->size();
      scan->target = base::LookAt(info.TargetPath());
      info.Scan = std::move(scan);
    }
  }
}

Status CheckPatchFiles(const config::Config& cfg) {
  for (const auto& path : DiscoverPatches(cfg)) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    ORVO_TRY(base::CheckRegularFile(path));
  }
  return Ok();
}

bool AppliesTo(const Info& p, const types::OS& current) {
  return p.Platform.empty() || p.Platform == current;
}

types::OS detectPlatformFromPath(const config::Config& cfg, const std::string& patchPath) {
  // Only what lies below the catalogue tells: a workspace kept under a
  // directory named like a platform is no reason to limit every patch.
  std::string catalogue = CatalogueDir(cfg) + "/";
  std::string_view below = patchPath;
  if (base::StartsWith(below, catalogue)) below.remove_prefix(catalogue.size() - 1);
  for (const auto& platform : kPlatformDirs) {
    std::string_view dir = platform.dir;
    for (size_t at = below.find(dir); at != std::string::npos; at = below.find(dir, at + 1)) {
      size_t end = at + dir.size();
      if (at > 0 && below[at - 1] == '/' && end < below.size() && below[end] == '/') return platform.os;
    }
  }
  return "";
}

std::string resolvePatchPath(const config::Config& cfg, const Info& p) {
  if (!p.Path.empty()) return p.Path;
  for (const auto& platform : kPlatformDirs) {
    if (p.Platform == platform.os) return base::JoinPath(CatalogueDir(cfg), platform.dir, p.Patch);
  }
  return base::JoinPath(CatalogueDir(cfg), p.Patch);
}

std::string Path(const config::Config& cfg, const Info& p) { return resolvePatchPath(cfg, p); }

Result<Info> NamedPatch(const std::string& typed) {
  if (!dir::PathExists(typed)) return Failf("patch file not found: {}", typed);
  std::string path = typed;
  if (!base::IsAbs(path)) {
    ORVO_ASSIGN_OR_RETURN(std::string cwd, base::Getwd());
    path = base::JoinPath(cwd, path);
  }
  Info record;
  record.Patch = base::Base(path);
  record.File = GetTargetPath(path);
  record.Path = path;
  return record;
}

std::string ShownPatchPath(const std::string& patchPath) {
  const std::string& src = dir::SrcDir();
  if (patchPath.size() > src.size() + 1 && base::StartsWith(patchPath, src) && patchPath[src.size()] == '/') {
    return patchPath.substr(src.size() + 1);
  }
  return patchPath;
}

std::string GetTargetPath(const std::string& filename) {
  return targetOf(filename, ExtractFilesFromPatch(filename));
}

Result<std::vector<std::string>> ExtractFilesFromPatch(const std::string& filename) {
  ORVO_ASSIGN_OR_RETURN(std::string text, base::ReadRegularFile(filename, kMaxPatchFileBytes));
  return ExtractFilesFromPatchText(text);
}

Result<std::vector<std::string>> ExtractFilesFromPatchText(std::string_view text) {
  std::vector<std::string> names;
  std::string_view rest = text;
  for (std::string_view line; base::NextLine(rest, line);) {
    // The limit counts the line end, and an unterminated last line still
    // needs room for one.
    if (line.size() + 1 > kMaxLineWithEnd) return Failf("token too long");
    if (base::EndsWith(line, "\r")) line.remove_suffix(1);
    if (!base::StartsWith(line, "+++ ") && !base::StartsWith(line, "--- ")) continue;
    std::string name = headerName(line);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace orvo::patch
