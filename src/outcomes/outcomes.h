#pragma once

// What each item of a run came to (a link made, an override copied, a patch
// applied or skipped), kept while a caller listens so that it can tell the
// same story as the printed lines in another form. Nothing is kept unless
// Listen was called.

#include <string>
#include <string_view>
#include <vector>

namespace orvo::outcomes {

struct Outcome {
  std::string kind;      // "symlink", "override" or "patch"
  std::string name;      // link and override: the source; patch: the file name
  std::string target;    // relative to src/
  std::string platform;  // patches only: "" for every OS
  std::string result;    // what happened, in a word
  std::string error;     // the error's text when result is "failed"
};

// Starts keeping outcomes; `dryRun` tells what a started item comes to
// when nothing else is said of it.
void Listen(bool dryRun);
bool DryRun();

// Adds an outcome, or replaces the last one of the same kind, name and
// platform.
void Record(Outcome outcome);

// A failure of the item, after which nothing that was said of the items
// of its kind after it happened: a run that stops at a failing item
// leaves the later ones as they were.
void RecordFailure(Outcome outcome, std::string_view error);

// The outcomes in the order the items were first met.
const std::vector<Outcome>& All();

}  // namespace orvo::outcomes
