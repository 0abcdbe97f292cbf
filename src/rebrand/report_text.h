#pragma once

// The lines a rebranding run prints, shared by `orvo replace` and the
// text-replacement step of `orvo apply` (which indents them through the
// console log). Each line ends with "\n".

#include <string>
#include <vector>

#include "rebrand/rebrand.h"

namespace orvo::rebrand {

// Per file what changed (in a dry run also each message, old and new
// text), the translations that could not stay matched, files left alone,
// and the closing line.
std::vector<std::string> ReportLines(const Report& report, bool dryRun);

// The lines of a revert that went ahead (or, in a dry run, would).
std::vector<std::string> RevertLines(const RevertReport& report, bool dryRun);

// The error of a revert refused because of `changedSince`.
Error RevertRefusal(const std::vector<std::string>& changedSince);

// One translation the rebranding could not keep matched, without a line
// end: "<xtb> (<lang>): IDS_A and IDS_B now share id N; ...".
std::string IssueText(const LocaleIssue& issue);

// "1 message", "3 messages".
std::string Plural(size_t n, std::string_view one, std::string_view many);

}  // namespace orvo::rebrand
