#pragma once

// The apply journal: what makes an interrupted `git apply` repairable.
// git rewrites a target by removing it and writing it anew, so a run
// killed at the wrong moment leaves a target cut short or missing, and a
// cut-short target can even pass the reverse check. Before each run that
// changes the tree, the targets' current content and the patches the run
// applies go into git's object store and a small journal naming them is
// written (atomically, beside nothing else); when git ends, the journal
// goes. A journal found later means a run was killed, or git was ended by
// a signal: the targets it could have touched are put back and the
// patches judged afresh.
//
// A repair only undoes what the run could have left. A target is put back
// when it is missing, holds what the run found, or holds what the run was
// writing or a beginning of it (what the patches make of the content it
// found, worked out by git from the recorded objects); anything else is a
// change made since, which the repair leaves as it is and names. A journal
// that names a path outside the source tree, inside git's folder or the
// tool's own, or that is not one this tool writes at all, is refused as a
// whole: nothing is touched and it stays until `orvo doctor --fix`
// removes it.
//
// The journal is one file, <src>/orvo/.apply-journal:
//
//   orvo apply journal 2
//   run <pid> <boot id> <start time in clock ticks since boot>
//   forward | reverse | 3way
//   patch <object id>\0          one per patch, in the order applied
//   target <object id> <octal permission bits> <path>\0
//   target - 0 <path>\0          for a target that was not there
//   end
//
// (paths relative to the source directory; "-" for what the system does
// not tell in the run line).

#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::patch {

// How the run applies its patches.
enum class ApplyMode { kForward, kReverse, kThreeWay };

class ApplyJournal {
 public:
  // Records the targets of `patchFiles` before a run applies them.
  static Result<ApplyJournal> Begin(const std::vector<std::string>& patchFiles,
                                    ApplyMode mode = ApplyMode::kForward);

  ApplyJournal(ApplyJournal&& other) noexcept : open_(other.open_), signalled_(other.signalled_) {
    other.open_ = false;
  }
  ApplyJournal& operator=(ApplyJournal&&) = delete;
  ApplyJournal(const ApplyJournal&) = delete;
  ApplyJournal& operator=(const ApplyJournal&) = delete;
  // A journal left open stays on disk: only End() says the run ended.
  ~ApplyJournal() = default;

  // git has ended: the journal goes, unless a child ended by a signal
  // since Begin (a git cut off mid-write, as a kill does), in which case
  // it stays for the next run to repair.
  void End();

  // Puts back the targets of an interrupted run, if a journal is there, and
  // removes it. Prints one line for each target left as it is (changed
  // since the run); returns the number put back (0 without a journal). A
  // journal that is refused is an error and stays.
  static Result<int> Repair();

  // Whether a journal is there and one a repair would take: the reason it
  // would be refused otherwise, in the error.
  static Status Check();

  // Removes the journal, whatever it holds (the explicit way out for one
  // that is refused).
  static Status Discard();

  // Where the journal lies.
  static std::string Path();

 private:
  ApplyJournal() = default;
  bool open_ = false;
  long signalled_ = 0;
};

// What a repair prints, for `restored` targets put back.
std::string RepairedLine(int restored);

}  // namespace orvo::patch
