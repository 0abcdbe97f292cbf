#pragma once

// The apply journal: what makes an interrupted `git apply` repairable.
// git rewrites a target by removing it and writing it anew, so a run
// killed at the wrong moment leaves a target cut short or missing, and a
// cut-short target can even pass the reverse check. Before each run that
// changes the tree, the targets' current content goes into git's object
// store and a small journal naming them is written; when the run ends,
// whatever its outcome (git changes nothing when it fails), the journal
// goes. A journal found later means a run was killed: the targets are put
// back as they were and the patches judged afresh.
//
// The journal is one file, <src>/orvo/.apply-journal: the line
// "orvo apply journal 1", then one record per target, each ended by a NUL
// byte: "<object id> <octal permission bits> <path>" for a file that was
// there, "- 0 <path>" for one that was not (the path relative to the
// source directory); then the line "end". A journal without that line was
// cut short before git started and names nothing to put back.

#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::patch {

class ApplyJournal {
 public:
  // Records the targets of `patchFiles` before a run applies them.
  static Result<ApplyJournal> Begin(const std::vector<std::string>& patchFiles);

  ApplyJournal(ApplyJournal&& other) noexcept : open_(other.open_) { other.open_ = false; }
  ApplyJournal& operator=(ApplyJournal&&) = delete;
  ApplyJournal(const ApplyJournal&) = delete;
  ApplyJournal& operator=(const ApplyJournal&) = delete;
  // A journal left open stays on disk: only End() says the run ended.
  ~ApplyJournal() = default;

  // The run has ended: the journal goes.
  void End();

  // Puts back the targets of a run that was interrupted, if a journal is
  // there, and removes it. The number of targets put back (0 without a
  // journal).
  static Result<int> Repair();

  // Where the journal lies.
  static std::string Path();

 private:
  ApplyJournal() = default;
  bool open_ = false;
};

// What a repair prints, for `restored` targets put back.
std::string RepairedLine(int restored);

}  // namespace orvo::patch
