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
void SetFindings(std::string text);

// Opens the null device on each of descriptors 0, 1 and 2 that is closed,
// so that no file the process opens later gets its number. stdin and
// stderr read and write nothing; stdout is opened for reading only, so
// that a write to it fails as a write to a closed stdout does and the run
// reports it.
void OccupyClosedStandardStreams();

// A write error on stdout that printing could not report where it
// happened (a document written to the saved stdout): the frame fails the
// run with it. 0 when there was none.
void NoteStdoutError(int err);
int NotedStdoutError();

}  // namespace orvo::base
