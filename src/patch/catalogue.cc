#include "patch/catalogue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/logging.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "platform/platform.h"

namespace orvo::patch {

namespace {

using platform::kPatchFolders;

// The "*.patch" entries of `dir`, sorted by name, with their full paths.
struct Listed {
  std::string path;
  unsigned char type;  // d_type
};
std::vector<Listed> listPatchFiles(const std::string& dir) {
  auto entries = base::ReadDirEntries(dir);
  std::vector<Listed> listed;
  if (!entries) return listed;
  for (const auto& entry : *entries) {
    if (base::EndsWith(entry.name, ".patch")) listed.push_back({base::JoinPath(dir, entry.name), entry.type});
  }
  return listed;
}

// Every "*.patch" entry of the catalogue, in discovery order.
std::vector<Listed> listCatalogue(const config::Config& cfg) {
  std::string catalogue = CatalogueDir(cfg);
  std::vector<Listed> listed = listPatchFiles(catalogue);
  for (const auto& folder : kPatchFolders) {
    auto more = listPatchFiles(base::JoinPath(catalogue, folder.folder));
    listed.insert(listed.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return listed;
}

// The records of `listed`, with what their locations tell.
std::vector<Info> recordsOf(const config::Config& cfg, std::vector<Listed> listed) {
  std::vector<Info> records(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    records[i].Patch = base::Base(listed[i].path);
    records[i].Platform = PlatformFromPath(cfg, listed[i].path);
  }
  return records;
}

// Fails, naming it, at the first entry of `listed` that is neither a
// regular file nor a directory.
Status checkListed(const std::vector<Listed>& listed) {
  for (const Listed& entry : listed) {
    // The listing tells a regular file or a directory without a look of
    // our own; anything else (a link, or a file system that does not
    // tell) is looked at where it leads.
    if (entry.type == DT_REG || entry.type == DT_DIR) continue;
    struct stat st{};
    if (::stat(entry.path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    ORVO_TRY(base::CheckRegularFile(entry.path));
  }
  return Ok();
}

// The target the header names of `filename` give, or "" with a
// diagnostic line (logged, or added to `held` when given).
std::string targetOf(const std::string& filename, const Result<std::vector<std::string>>& files,
                     std::vector<std::string>* held = nullptr) {
  auto tell = [held](std::string line) {
    if (held) {
      held->push_back(std::move(line));
    } else {
      logging::Logf("{}", line);
    }
  };
  if (!files) {
    tell(fmt::format("Failed to extract files from patch: {}", files.error().message()));
    return "";
  }
  if (files->empty()) {
    tell(fmt::format("No files found in patch: {}", filename));
    return "";
  }
  if (files->size() > 1) tell(fmt::format("Multiple files found in patch: {}", filename));
  return files->front();
}

// The scan of the patch file at `path` (in `folder`, when given, by its
// `name`) read into `text`; `readError` takes the reason it could not be.
std::shared_ptr<PatchScan> scanFile(const std::string& path, std::string& text, Status& readError,
                                    int folder = -1, const std::string& name = {}) {
  auto scan = std::make_shared<PatchScan>();
  readError = ReadPatchFile(path, text, scan->header, folder, name);
  scan->read = readError.has_value();
  if (scan->read) {
    scan->bytes = text.size();
    if (scan->header.unsafe) scan->refusal = "is unsafe: " + *scan->header.unsafe;
  } else if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
    // What git must not be handed; a file that is gone or unreadable is
    // git's to refuse, in its own words.
    if (S_ISDIR(st.st_mode)) {
      scan->refusal = "is a directory";
    } else if (!S_ISREG(st.st_mode)) {
      scan->refusal = "is not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > kMaxPatchFileBytes) {
      scan->refusal = fmt::format("is too large (over {} MiB)", kMaxPatchFileBytes >> 20);
    }
  }
  return scan;
}

}  // namespace

std::string Info::TargetPath() const { return base::JoinClean(dir::SrcDir(), File); }

std::string CatalogueDir(const config::Config& cfg) { return dir::GetOrvoPath(cfg.Patches); }

std::vector<std::string> DiscoverPatches(const config::Config& cfg) {
  std::vector<std::string> paths;
  for (Listed& entry : listCatalogue(cfg)) paths.push_back(std::move(entry.path));
  return paths;
}

std::vector<Info> GetApplicablePatches(const config::Config& cfg) {
  std::vector<Info> records = ListCatalogue(cfg);
  ReadRecords(cfg, records);
  return records;
}

CatalogueFolders::CatalogueFolders(const config::Config& cfg) {
  std::string catalogue = CatalogueDir(cfg);
  fds_[0] = ::open(catalogue.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; i < std::size(kPatchFolders); ++i) {
    fds_[i + 1] =
        ::open(base::JoinPath(catalogue, kPatchFolders[i].folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
}

CatalogueFolders::~CatalogueFolders() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

int CatalogueFolders::For(const Info& p) const {
  for (size_t i = 0; i < std::size(kPatchFolders); ++i) {
    if (p.Platform == kPatchFolders[i].os) return fds_[i + 1];
  }
  return fds_[0];
}

std::vector<Info> ListCatalogue(const config::Config& cfg) { return recordsOf(cfg, listCatalogue(cfg)); }

Result<std::vector<Info>> ListCheckedCatalogue(const config::Config& cfg) {
  std::vector<Listed> listed = listCatalogue(cfg);
  ORVO_TRY(checkListed(listed));
  return recordsOf(cfg, std::move(listed));
}

void ReadRecords(const config::Config& cfg, std::vector<Info>& records) {
  for (Info& info : records) ReadRecord(cfg, info);
}

void ReadRecord(const config::Config& cfg, Info& info, bool lookAtTarget, std::vector<std::string>* held,
                const CatalogueFolders* folders) {
  std::string path = PatchPath(cfg, info);
  // One read serves the target and, later, the batched judgement. The
  // text is not kept: each thread reads into one buffer of its own (a
  // buffer a file, freed, costs a reading thread more than the reading).
  thread_local std::string text;
  int folder = folders && info.Path.empty() ? folders->For(info) : -1;
  Status read = Ok();
  auto scan = scanFile(path, text, read, folder, info.Patch);
  info.File = targetOf(path,
                       read ? Result<std::vector<std::string>>(scan->header.names)
                            : Result<std::vector<std::string>>(Fail(read.error())),
                       held);
  if (scan->read && lookAtTarget) scan->target = base::LookAt(info.TargetPath());
  info.Scan = std::move(scan);
}

std::shared_ptr<const PatchScan> ScanOf(const config::Config& cfg, const Info& p) {
  if (p.Scan) return p.Scan;
  std::string text;
  Status read = Ok();
  return scanFile(PatchPath(cfg, p), text, read);
}

Status CheckPatchFiles(const config::Config& cfg) { return checkListed(listCatalogue(cfg)); }

bool AppliesTo(const Info& p, const types::OS& current) {
  return p.Platform.empty() || p.Platform == current;
}

types::OS PlatformFromPath(const config::Config& cfg, const std::string& patchPath) {
  // Only what lies below the catalogue tells: a workspace kept under a
  // directory named like a platform is no reason to limit every patch.
  std::string catalogue = CatalogueDir(cfg) + "/";
  std::string_view below = patchPath;
  if (base::StartsWith(below, catalogue)) below.remove_prefix(catalogue.size() - 1);
  for (const auto& folder : kPatchFolders) {
    std::string_view dir = folder.folder;
    for (size_t at = below.find(dir); at != std::string::npos; at = below.find(dir, at + 1)) {
      size_t end = at + dir.size();
      if (at > 0 && below[at - 1] == '/' && end < below.size() && below[end] == '/')
        return types::OS(folder.os);
    }
  }
  return "";
}

std::string PatchPath(const config::Config& cfg, const Info& p) {
  if (!p.Path.empty()) return p.Path;
  for (const auto& folder : kPatchFolders) {
    if (p.Platform == folder.os) return base::JoinPath(CatalogueDir(cfg), folder.folder, p.Patch);
  }
  return base::JoinPath(CatalogueDir(cfg), p.Patch);
}

Result<Info> NamedPatch(const std::string& typed) {
  if (!dir::PathExists(typed)) return Failf("patch file not found: {}", typed);
  std::string path = typed;
  if (!base::IsAbs(path)) {
    ORVO_ASSIGN_OR_RETURN(std::string cwd, base::Getwd());
    path = base::JoinPath(cwd, path);
  }
  Info record;
  record.Patch = base::Base(path);
  record.Path = path;
  std::string text;
  Status read = Ok();
  auto scan = scanFile(path, text, read);
  record.File = targetOf(path, read ? Result<std::vector<std::string>>(scan->header.names)
                                    : Result<std::vector<std::string>>(Fail(read.error())));
  record.Scan = std::move(scan);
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
  ORVO_ASSIGN_OR_RETURN(PatchHeader header, ReadPatchFileHeader(filename));
  return std::move(header.names);
}

std::vector<std::string> ExtractFilesFromPatchText(std::string_view text) {
  return ReadPatchHeader(text).names;
}

}  // namespace orvo::patch
