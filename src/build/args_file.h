#pragma once

// args.gn, the GN arguments of one output directory.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"

namespace orvo::build {

struct GNArgsHeader {
  std::string platform;  // no option sets these yet: both stay empty
  std::string architecture;
  std::string generated_at;  // RFC 3339 local time at whole seconds
};

// The value's plain text form, for showing settings: booleans as
// true/false, numbers in decimal (floating-point in shortest form, 1e+06
// for a million), texts as they are, lists as "[a b]", mappings as
// "map[k:v ...]" sorted by key, no value as "<nil>". Not what args.gn holds.
std::string GNValueText(const config::GNValue& value);

// `text` as a GN string literal: between double quotes, with `\`, `"` and
// `$` escaped by a backslash so the value can neither break the file nor be
// expanded by GN, and a line feed written as GN's byte expansion "$0x0A"
// (GN refuses a line break inside a string).
std::string GNStringLiteral(std::string_view text);

// Whether every key of `args` can be the name of a GN argument (a GN
// identifier, not a keyword); "invalid GN argument name: <quoted key>" for
// the first that cannot.
Status CheckGNArgNames(const config::GNArgMap& args);

// The "key = value" lines of args.gn for `args`, each value as FormatGNArgs
// writes it, refused as FormatGNArgs refuses them. A build works these out
// before it touches anything and writes them later with WriteGNArgLines.
Result<std::string> GNArgLines(const config::GNArgMap& args);

// "2024-05-01T13:04:05+02:00" in the local zone ("Z" for UTC).
std::string RFC3339Local(std::chrono::system_clock::time_point when);

// The whole file: three comment lines, an empty line, then one
// "key = value" line per argument, the value as GN reads it: booleans and
// integers bare, texts as GN string literals, lists as GN lists
// ("[\"a\", 1]") and mappings as GN scopes ("{ a = \"x\" b = 1 }"), members
// by the same rules. GN has no null and no fractions: a value holding one
// is refused with "invalid GN argument value for <quoted path>: <reason>",
// the path naming the element ("key", "key[2]", "key.member"), as is a
// name CheckGNArgNames refuses.
Result<std::string> FormatGNArgs(const config::GNArgMap& args, const GNArgsHeader& header);

// Whether two args.gn texts set the same arguments: equal but for the
// "# Generated at:" line. A text not shaped as we write it is never the same.
bool SameGNArgs(std::string_view written, std::string_view fresh);

// Writes FormatGNArgs of `args` (stamped with the current time) to `file`
// (permission bits 0666 before the file-creation mask) and says whether it
// did: a file that already sets the same arguments is left alone, keeping
// its time and the time written in it. The file is replaced only once
// complete: a failed write, or arguments GNArgLines refuses, leave the
// previous args.gn in place, so gn never reads a half-written one.
Result<bool> WriteGNArgs(const std::string& file, const config::GNArgMap& args);

// WriteGNArgs for lines GNArgLines already made.
Result<bool> WriteGNArgLines(const std::string& file, std::string_view lines);

// The names among use_remoteexec, use_reclient and use_siso that `args` sets
// to true, in that order: the build's steps then run on a remote execution
// service, and autoninja sizes the job count for it.
std::vector<std::string> RemoteExecutionArgs(const config::GNArgMap& args);

}  // namespace orvo::build
