#pragma once

// What the rebranding did, kept in <src>/orvo/.rebrand-state between runs:
// for every file it rewrote, the git blob of the file's original bytes
// (stored in the source tree's object store, so that the original can be
// put back) and the MD5 of the original and of what it wrote, which tell
// what a file holds now; for every file it looked at,
// its stamp (size, times, inode), so that a later run reads only what may
// have changed; the fingerprint of the rules it ran with; and the
// translations it could not keep matched.
//
// Text, one record a line, fields separated by tabs:
//   orvo rebrand state 1
//   rules <fingerprint>
//   file <path> <original blob> <original MD5> <written MD5> <stamp or ->
//   seen <path> <stamp>
//   collision <xtb> <lang> <id> <kept old id> <left old id> <kept name> <left name>
//   orphan <xtb> <lang> <id> <name>
//   parked <path> <written MD5> <modification time, ns>
// Paths are relative to the source directory. A "?" before the written MD5
// marks a write that may not have reached the disk: a run records it
// before writing and clears the mark once the file system is synced, so a
// file found with other bytes after a crash is known for a cut-short
// write, not a change of the user's.

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::rebrand {

// What tells a file's content apart without reading it: when all of it is
// the same, the bytes are taken to be the same.
struct Stamp {
  std::int64_t size = -1;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  std::uint64_t inode = 0;

  bool Known() const { return size >= 0; }
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The stamp of a stat result; unknown when the file changed so recently
// that a change within the same clock tick could go unseen.
Stamp StampOf(const struct stat& st, std::int64_t nowNs);
std::string StampText(const Stamp& stamp);
std::optional<Stamp> ParseStamp(std::string_view text);

struct FileRecord {
  std::string original;     // blob id of the original bytes
  std::string originalMd5;  // MD5 of the original bytes
  std::string written;      // MD5 of what the rebranding wrote
  bool pending = false;     // the write may not have reached the disk
  Stamp stamp;              // when the file last held `written`
};

// What a recorded file holds now, told by the MD5 of its bytes.
enum class Holding { kRebranded, kOriginal, kOther };
Holding Classify(const FileRecord& record, const std::string& md5);

struct LocaleIssue {
  enum class Kind { kCollision, kOrphan } kind = Kind::kCollision;
  std::string xtb;
  std::string lang;
  std::uint64_t id = 0;        // collision: the shared id; orphan: the translation's id
  std::uint64_t keptFrom = 0;  // collision: whose translation took the id
  std::uint64_t leftFrom = 0;  // collision: whose translation stayed behind
  std::string keptName;
  std::string leftName;  // orphan: the message the translation was for
};

// A rebranded file whose original was put back for a while (for the
// patches to be judged on the bytes they were made for): what it held and
// since when. Written again with the same bytes, it gets that time back,
// so that a build finds nothing to redo.
struct Parked {
  std::string written;  // MD5
  std::int64_t mtimeNs = 0;
};

struct State {
  std::string rules;                        // fingerprint of the run's settings
  std::map<std::string, FileRecord> files;  // rewritten files
  std::map<std::string, Stamp> seen;        // every file looked at, rewritten ones included
  std::vector<LocaleIssue> issues;
  std::map<std::string, Parked> parked;

  bool Empty() const { return files.empty() && seen.empty() && issues.empty() && parked.empty(); }
};

// Where the state lies.
std::string StatePath();

// The recorded state; an empty one when there is none. A file that cannot
// be read or parsed is an error naming it.
Result<State> LoadState();
// Writes `state` atomically when its text changed; an empty state removes
// the file.
Status SaveState(const State& state);

std::string FormatState(const State& state);
Result<State> ParseState(std::string_view text);

}  // namespace orvo::rebrand
