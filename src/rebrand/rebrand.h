#pragma once

// Rebranding the browser's strings: the replacement rules of orvo.yaml
// applied to the grit files of the source tree, translations kept matched
// (see grit_files.h), every rewritten file recorded with its original
// bytes (state.h), so that a run can always start from the originals:
// a second run with the same rules changes nothing, a run with other rules
// replaces the previous rebranding, and a revert puts the originals back.
//
// A run reads only what may have changed: files whose stamp is the one
// recorded are known to hold what the last run left, and with the same
// rules nothing is to be done for them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "rebrand/discover.h"
#include "rebrand/grit_files.h"
#include "rebrand/state.h"
#include "types/types.h"

namespace orvo::rebrand {

struct Settings {
  std::vector<config::ReplacementRule> rules;
  std::vector<std::string> protect;
  std::vector<std::string> exclude;
};
Settings SettingsOf(const config::Config& config);

// One file a run changed (or, in a dry run, would change).
struct FileChange {
  std::string path;  // relative to the source directory
  FileType type = FileType::kGrd;
  std::string lang;  // .xtb: the locale
  // .grd/.grdp: the messages whose text or description the rules change.
  std::vector<MessageChange> messages;
  int moved = 0;  // .xtb: translations now under their message's new id
  int texts = 0;  // .xtb: translations whose text changed
  // The rules leave the file as it originally was: the original comes
  // back (rules removed or narrowed since it was rebranded).
  bool restored = false;
};

struct Report {
  size_t files = 0;       // grit files in scope
  bool upToDate = false;  // nothing changed since the last run: nothing read
  std::vector<FileChange> changes;
  // Translations that could not stay matched, per locale.
  std::vector<LocaleIssue> issues;
  // Files left alone because their markup is broken.
  std::vector<std::string> unreadable;
  // Rebranded files someone else changed since: their new bytes were taken
  // as the original.
  std::vector<std::string> changedSince;
};

// Runs the rules of `settings` over the source tree.
Result<Report> Rebrand(const Settings& settings, types::DryRun dryRun);

struct RevertReport {
  std::vector<std::string> reverted;  // original bytes put back (or would be)
  // Rebranded files changed (or removed) since they were rebranded.
  std::vector<std::string> changedSince;
};

// Puts back the original bytes of every file the recorded rebranding
// changed and forgets the record. Files changed since they were rebranded
// are refused by name, and then nothing is changed, unless `force`.
Result<RevertReport> Revert(types::Force force, types::DryRun dryRun);

// --- What other commands ask of the rebranding.

// The files the recorded rebranding changed, relative to the source
// directory, with the blobs of their original and written bytes.
Result<std::map<std::string, FileRecord>> RecordedFiles();

// The recorded files that hold exactly the bytes the rebranding wrote:
// the tool's own work, no change of the user's.
Result<std::vector<std::string>> OwnFiles();

// Removes from `paths` (relative to the source directory) the files that
// hold exactly the rebranding's bytes, so that a list of the user's
// changes does not name them. Without a readable record nothing is
// removed.
void DropOwnFiles(std::vector<std::string>& paths);

// Puts back the originals of those of `paths` that hold the rebranding's
// bytes and forgets them, so that whatever works on them next (a patch)
// sees the bytes it was made for; the next rebranding run redoes them, and
// a file that gets the same bytes back gets its old modification time
// back too. Paths not recorded are passed over. The paths put back.
Result<std::vector<std::string>> PutBackOriginals(const std::vector<std::string>& paths);

}  // namespace orvo::rebrand
