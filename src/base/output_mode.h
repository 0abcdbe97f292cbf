#pragma once

// How much the tool tells, set once from the global flags before a command
// runs: the child processes it starts (verbose), only warnings, errors and
// a last line (quiet), or one document for a program to read (machine).

#include <string>

namespace orvo::base {

enum class Verbosity { kQuiet, kNormal, kVerbose };

Verbosity CurrentVerbosity();
void SetVerbosity(Verbosity verbosity);

// Whether stdout carries one machine-readable document, and so nothing
// meant for people.
bool MachineOutput();
void SetMachineOutput(bool on);

// What a report found that needs looking at ("1 target modified"), for
// the one closing line of a quiet run; "" when it found nothing.
const std::string& Findings();
void SetFindings(std::string findings);

}  // namespace orvo::base
