#pragma once

// args.gn, the GN arguments of one output directory.

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"

namespace orvo::build {

struct GNArgsHeader {
  std::string platform;      // no option sets these yet: both stay empty
  std::string architecture;
  std::string generated_at;  // RFC 3339 local time at whole seconds
};

// The value's plain text form: booleans as true/false, numbers in decimal
// (floating-point in shortest form, 1e+06 for a million), texts as they
// are, lists as "[a b]", mappings as "map[k:v ...]" sorted by key, no value
// as "<nil>".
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

// "2024-05-01T13:04:05+02:00" in the local zone ("Z" for UTC).
std::string RFC3339Local(std::chrono::system_clock::time_point when);

// The whole file: three comment lines, an empty line, then one
// "key = value" line per argument. Texts are GN string literals, booleans
// and integers bare, other kinds in their plain text form with any line
// feed in it written "$0x0A", so every argument stays one line.
std::string FormatGNArgs(const config::GNArgMap& args, const GNArgsHeader& header);

// Writes FormatGNArgs of `args` (stamped with the current time) to `file`
// (permission bits 0666 before the file-creation mask). The file is
// replaced only once complete: a failed write, or a key refused by
// CheckGNArgNames, leaves the previous args.gn in place, so gn never reads
// a half-written or unreadable one.
Status writeGNArgs(const std::string& file, const config::GNArgMap& args);

}  // namespace orvo::build
