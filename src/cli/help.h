#pragma once

#include <string>

#include "cli/command.h"

namespace orvo::cli {

// "orvo patch apply [patch-file] [flags]"
std::string UseLine(Command& cmd);
// The usage block of a help page (also printed after unknown help topics).
std::string UsageString(Command& cmd);
// The whole help page.
std::string HelpText(Command& cmd);

}  // namespace orvo::cli
