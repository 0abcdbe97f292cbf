#pragma once

// Gathers the roll report of an upgrade from the workspace as the upgrade
// left it (see report/upgrade_report.h) and writes it beside the tool's
// files, in <orvo>/upgrades/<from>-<to>.md and .json.

#include <map>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "report/upgrade_report.h"
#include "types/types.h"

namespace orvo::upgrade {

// `saved`: the catalogue's patch files (relative to src) with the blobs of
// their bytes when the upgrade started, to tell a refreshed patch from an
// unchanged one. The upstream commits are read when both versions name a
// commit of the source repository (a tag, as Chromium's are).
Result<report::RollReport> CollectRollReport(const config::Config& cfg, const types::OS& os,
                                             const std::string& from, const std::string& to,
                                             const std::map<std::string, std::string>& saved);

// Writes the report's Markdown and JSON; returns the Markdown's path
// relative to src.
Result<std::string> WriteRollReport(const report::RollReport& roll);

// Removes the report of the upgrade from `from` to `to`, if written, and
// the reports' folder when nothing else is left in it.
void RemoveRollReport(const std::string& from, const std::string& to);

}  // namespace orvo::upgrade
