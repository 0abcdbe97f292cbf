#pragma once

// `orvo doctor`: checks of the workspace that find, before a command fails
// or quietly does the wrong thing, what is broken and what to do about it.
// Every check only looks: nothing is written, and no check walks the
// source tree (the patch judgement asks git for the differences of the
// patches' targets).

#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::doctor {

enum class Level { kOk, kWarn, kFail };

struct Finding {
  std::string check;  // a stable name for programs ("git", "config", ...)
  Level level = Level::kOk;
  std::string message;  // what was found
  std::string fix;      // what to do about it; empty when all is well
};

// One finding per check, in a fixed order.
std::vector<Finding> RunChecks();

// Puts right what needs no judgement: the journal of an interrupted apply
// is repaired (as the next apply would) or, when it is refused, removed;
// temporary files whose run is gone are removed. One line for each thing
// done; an error when something could not be done.
Result<std::vector<std::string>> Fix();

// "ok", "warn" or "fail".
const char* LevelName(Level level);

}  // namespace orvo::doctor
