#pragma once

// Output for programs beside the text for people: the `--format` flag of
// the reporting commands, and the muting of everything else on stdout
// while the one JSON document they then print is made (report/*_json.h
// print them; every shape is described in docs/json.md).

#include "base/error.h"
#include "cli/command.h"

namespace orvo::report {

enum class Format { kText, kJson };

// The local `--format` flag: text (the default) or json.
void AddFormatFlag(cli::Command& cmd);

// The value of `--format`; any other value than text or json is refused
// with an error naming it. Json switches the process to machine output.
Result<Format> ReadFormat(cli::Command& cmd);

// While it lives, what is written to stdout (our lines and those of the
// children that share it) goes nowhere, so that a document printed after
// it is the only thing on stdout. Inactive when `on` is false; stderr is
// never touched.
class MutedStdout {
 public:
  explicit MutedStdout(bool on);
  ~MutedStdout();
  MutedStdout(const MutedStdout&) = delete;
  MutedStdout& operator=(const MutedStdout&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace orvo::report
