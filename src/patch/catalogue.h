#pragma once

// The patch catalogue: patch files under <src>/orvo/<patches dir>, one level
// for every platform plus windows/, linux/ and macOS/ for patches limited to
// one. Each call reads the directories and files afresh; nothing is cached.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "config/config.h"
#include "patch/header.h"
#include "types/types.h"

namespace orvo::patch {

// What reading a patch file told besides its target, kept so that one run
// reads each file once.
struct PatchScan {
  bool read = false;                  // the file could be read (else header is empty)
  PatchHeader header;                 // what its header lines say
  size_t bytes = 0;                   // its size
  std::optional<base::Entry> target;  // what lstat saw at the target right after, if looked
  // Why the file must not be handed to git at all, in words that follow
  // "patch file <path> ": it is too large, or it names an unsafe path.
  std::optional<std::string> refusal;
};

// One patch of the catalogue (or one patch file named on the command line).
struct Info {
  std::string Patch;     // base name of the patch file
  std::string File;      // target, relative to the source directory; "" if unknown
  std::string Category;  // carried along, never set
  types::OS Platform;    // "windows", "linux", "darwin", or "" for every OS
  std::string Path;      // explicit patch file location; wins over the catalogue
  // Set when the catalogue read the file (and could); shared by copies.
  std::shared_ptr<const PatchScan> Scan;

  // The source directory joined with File (the source directory itself when
  // File is empty).
  std::string TargetPath() const;
};

// <src>/orvo joined with the configured patches directory.
std::string CatalogueDir(const config::Config& cfg);

// Full paths of every "*.patch" entry: the catalogue's own, then windows/,
// linux/, macOS/, each sorted by name. Missing or unreadable directories
// contribute nothing.
std::vector<std::string> DiscoverPatches(const config::Config& cfg);

// One record per discovered file, in discovery order; not filtered by
// platform (callers decide with AppliesTo). Reads every patch file once.
std::vector<Info> GetApplicablePatches(const config::Config& cfg);

// GetApplicablePatches in two halves: the records with what their
// locations tell (name, platform), then the rest, read from the files
// (target, with a diagnostic line where it cannot be told, and scan).
// ReadRecord reads one; `lookAtTarget` says whether its scan also takes
// what lstat sees at the target; `held`, when given, takes its diagnostic
// line (without the date) in place of the log.
std::vector<Info> ListCatalogue(const config::Config& cfg);
// ListCatalogue, failing first as CheckPatchFiles does.
Result<std::vector<Info>> ListCheckedCatalogue(const config::Config& cfg);
void ReadRecords(const config::Config& cfg, std::vector<Info>& records);
// The catalogue's four folders held open, so that many patch files are
// opened by their names there rather than by their whole paths.
class CatalogueFolders {
 public:
  explicit CatalogueFolders(const config::Config& cfg);
  ~CatalogueFolders();
  CatalogueFolders(const CatalogueFolders&) = delete;
  CatalogueFolders& operator=(const CatalogueFolders&) = delete;
  // The folder a catalogue record's file lies in, or -1.
  int For(const Info& p) const;

 private:
  int fds_[4] = {-1, -1, -1, -1};
};
void ReadRecord(const config::Config& cfg, Info& info, bool lookAtTarget = true,
                std::vector<std::string>* held = nullptr, const CatalogueFolders* folders = nullptr);

// Fails, naming the first one, when a catalogue entry is neither a regular
// file nor a directory (a FIFO would leave git waiting for a writer, a link
// to a device would never end). Directories and entries that cannot be
// looked at pass: git refuses them, and the run names them.
Status CheckPatchFiles(const config::Config& cfg);

// Whether `p` is for every OS or for `current` exactly.
bool AppliesTo(const Info& p, const types::OS& current);

// The platform a patch's location implies, from "/windows/", "/linux/" or
// "/macOS/" in the part of the path below the catalogue directory (the
// whole path when it does not lie there); "" otherwise.
types::OS PlatformFromPath(const config::Config& cfg, const std::string& patchPath);

// Where the patch file of `p` lies: its Path when set, else the catalogue
// directory (and platform subdirectory) joined with its name.
std::string PatchPath(const config::Config& cfg, const Info& p);

// The record of a patch file named on the command line (relative to the
// working directory, or absolute): its name, target and full path. Fails
// with "patch file not found: <typed>" when there is no such file.
Result<Info> NamedPatch(const std::string& typed);

// A patch file's path as the user knows it: relative to src when it lies
// there, else as given.
std::string ShownPatchPath(const std::string& patchPath);

// The source-relative target named in a patch file, or "" (with a
// diagnostic line) when none or several are named or the file cannot be read.
std::string GetTargetPath(const std::string& filename);

// The distinct file names of the patch file's header (PatchHeader::names).
Result<std::vector<std::string>> ExtractFilesFromPatch(const std::string& filename);
// The same over the patch text itself.
std::vector<std::string> ExtractFilesFromPatchText(std::string_view text);

// The scan of `p`: the catalogue's, or for a record made otherwise, one
// read now (without a look at the target).
std::shared_ptr<const PatchScan> ScanOf(const config::Config& cfg, const Info& p);

}  // namespace orvo::patch
