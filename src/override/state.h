#pragma once

// What the overrides replaced, kept so that `override revert` can put it
// back exactly: for each target, the bytes that were there before the
// first override wrote it (a git blob, or nothing when the override
// brought the file) and the bytes the override wrote last. The record is
// <src>/orvo/.override-state, replaced whole on every change, so a
// run killed at any moment leaves either the old or the new record.
// Every step of a revert is one whole-file change that a rerun reads from
// the target itself (the replaced bytes and bits stand there, or the
// override's), so the record changes once, after the last target.

#include <map>
#include <string>

#include <sys/types.h>

#include "base/error.h"

namespace orvo::override {

struct Replaced {
  std::string source;    // the override, relative to the orvo directory
  std::string original;  // blob of the replaced bytes; "" when there was no file
  mode_t mode = 0;       // permission bits of the replaced file
  std::string written;   // blob of the bytes the override wrote
  // A revert put the replaced bytes back. Kept where nothing else would
  // tell a second revert that this target is done (what was replaced was
  // no version of git's: the user's own edit, or no file where git has
  // one), until the target changes again or an override is applied.
  bool reverted = false;
};

// Target (relative to src) -> what its override replaced.
using ReplacedFiles = std::map<std::string, Replaced>;

// <src>/orvo/.override-state.
std::string StatePath();

// The record; empty when there is none. A record that cannot be read
// fails with "failed to read <path>: <reason>".
Result<ReplacedFiles> LoadState();

// Replaces the record with `files`; an empty set removes it.
Status SaveState(const ReplacedFiles& files);

}  // namespace orvo::override
