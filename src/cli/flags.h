#pragma once

// Flag parsing for one command of the tree, with the conventions users of
// Go-style tools know: flags anywhere before "--", "--name=value",
// "--name value", "-n value", "-nvalue", grouped boolean letters ("-fn"),
// and "--" ending the flags. CLI11 converts and stores the values; this
// layer finds the flags, reports errors in the familiar wording and keeps
// the positional arguments in order.

#include "base/error.h"
#include "cli/command.h"

namespace orvo::cli {

// Parses `args` (the words after the command path) for `cmd`: sets the
// values of its effective flags and returns the positional arguments,
// everything after the first "--" included unchanged (for a command whose
// `flags_anywhere` is false, everything from its first positional argument
// on). Records where the "--" stood in `cmd.args_before_dash`.
Result<Args> ParseFlags(Command& cmd, const Args& args);

// Whether the flag spelled `--name` (without dashes) or `-x` takes no value.
bool IsBoolFlag(Command& cmd, const std::string& name);
bool IsBoolShorthand(Command& cmd, char shorthand);

}  // namespace orvo::cli
