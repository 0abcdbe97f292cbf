#pragma once

// Shell completion: a `completion` command with one subcommand per shell,
// each printing a small script that asks the tool itself (through the
// hidden `__complete` request) for the candidates of the word being typed.

#include <memory>

#include "cli/command.h"

namespace orvo::cli {

inline constexpr const char* kCompleteCommand = "__complete";

std::unique_ptr<Command> NewCompletionCommand(Command& root);

// Answers `<tool> __complete <words...> <partial word>` with one candidate
// per line: subcommand names, or flags when the partial word starts with
// "-". Returns the exit status.
int RunCompletionRequest(Command& root, const Args& words);

// The candidates themselves (for tests).
std::vector<std::string> CompletionCandidates(Command& root, const Args& words);

}  // namespace orvo::cli
