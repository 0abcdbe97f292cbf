#pragma once

// Under --verbose, every child the tool starts is shown on stderr as a
// diagnostic line before it runs (program, arguments, working directory)
// and another after it ends (exit status or reason it did not start, and
// how long it took). Without --verbose it costs a branch.

#include <chrono>

#include "base/error.h"
#include "base/process.h"

namespace orvo::base {

class ChildLog {
 public:
  explicit ChildLog(const ProcessOptions& options);
  // Shows how the run in `result` ended and hands it back.
  Result<ProcessResult> Ended(Result<ProcessResult> result);

 private:
  bool on_;
  std::string program_;
  std::chrono::steady_clock::time_point start_;
};

// The line shown before a child starts: "run: <program> <args...> (in <dir>)",
// each word that needs it quoted.
std::string ChildLine(const ProcessOptions& options);

}  // namespace orvo::base
