#pragma once

// Running one invocation through the command tree.

#include "cli/command.h"

namespace orvo::cli {

// Adds what every tree gets: -h/--help on each command, --version on the
// root when it has a version, and the `help`, `completion` and hidden
// `__complete` commands.
void AddDefaultCommands(Command& root);

// The command named by the leading words of `args` and the words left for
// it (flags and positional arguments), or the unknown-command error.
struct Found {
  Command* cmd = nullptr;
  Args rest;
};
Result<Found> Find(Command& root, const Args& args);

// Runs one invocation: finds the command, parses its flags, gives help or
// the version when asked, checks the argument rule, runs the nearest
// pre-run hook and the handler. Any error is printed once as
// "Error: <message>" on stderr; the result is the process exit status.
int Execute(Command& root, const Args& args);

}  // namespace orvo::cli
