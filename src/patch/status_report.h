#pragma once

// The patch section of the status reports: every catalogue patch, whatever
// its platform, sorted into applied, target modified, target does not
// exist, outdated or not applied, then the modified files no patch covers.

#include "config/config.h"
#include "patch/checks.h"
#include "patch/engine.h"

namespace orvo::patch {

// Prints the report straight to stdout (diagnostics to stderr) and never
// fails: a tree whose modified files cannot be listed gets one line saying
// so in place of the report. `engine` answers the per-patch questions.
void ShowPatchStatusReport(const config::Config& cfg, Engine engine = kCommandEngine);
// The report, asking `checker`.
void ShowPatchStatusReportThrough(const config::Config& cfg, Checker& checker);

}  // namespace orvo::patch
