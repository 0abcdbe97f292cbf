/*
 * Logs a line before and a line after each child process run, in verbose mode only. The
 * constructor samples the verbosity once, logs the command and starts the clock; Ended, called
 * when the run is over, reads that clock and returns the result unchanged.
 */
#include "base/child_log.h"

#include <fmt/format.h>

#include "base/logging.h"
#include "base/output_mode.h"
#include "base/path.h"
#include "base/strings.h"

namespace orvo::base {

namespace {

// A word as a shell would need it to read it back as one.
std::string shellWord(const std::string& word) {
  if (word.empty()) return "\"\"";
  for (char c : word) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '\'' || c == '\\' || c == '$')
      return Quote(word);
  }
  return word;
}

}  // namespace

std::string ChildLine(const ProcessOptions& options) {
  std::string line = "run: " + shellWord(options.program);
  for (const auto& arg : options.args) line += " " + shellWord(arg);
  std::string where = options.working_dir;
  // With no working directory given, the line shows this process's own, or "." when that cannot be
  // read.
  if (where.empty()) where = Getwd().value_or(".");
  return line + " (in " + where + ")";
}

ChildLog::ChildLog(const ProcessOptions& options) : on_(CurrentVerbosity() == Verbosity::kVerbose) {
  // When off, program_ and start_ stay unset; Ended returns before reading them.
  if (!on_) return;
  program_ = Base(options.program);
  start_ = std::chrono::steady_clock::now();
  logging::Logf("{}", ChildLine(options));
}

Result<ProcessResult> ChildLog::Ended(Result<ProcessResult> result) {
  if (!on_) return result;
  auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  // The result is dereferenced only once the error case is ruled out.
  std::string how = !result             ? "did not start: " + result.error().message()
                    : result->Success() ? "exit status 0"
                                        : ExitError(*result).message();
  logging::Logf("{}: {} after {} ms", program_, how, took.count());
  return result;
}

}  // namespace orvo::base
