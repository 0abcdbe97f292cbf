#pragma once

// The browser's version file, <orvoDir>/VERSION, which the Chromium build
// reads for the product version.

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "types/types.h"

namespace orvo::build {

// "MAJOR=a\nMINOR=b\nBUILD=c\nPATCH=d" (no final line end) from an
// `orvoVersion` "a.b.c.d"; the numbers lose their leading zeros. The error
// is the reason the text does not read as four decimal integers.
Result<std::string> VersionFileContent(std::string_view orvoVersion);

// The versions of one build entry and the version file made from them.
struct VersionFile {
  std::string chromiumVersion;
  std::string orvoVersion;
  std::string content;
};

// The version file for the `targetOS` build entry: the lookup's error when
// the entry is missing, or "failed to parse Orvo version: <reason>". Lets a
// build refuse bad settings before it writes anything.
Result<VersionFile> VersionFileFor(const config::Config& config, const types::OS& targetOS);

// Prints the Chromium and browser versions of `file` and writes its
// content to <orvoDir>/VERSION (permission bits 0644) unless the file
// already holds it, so its file time moves only with the version. Every
// variant ships the same version.
Status WriteVersionFile(const VersionFile& file);

}  // namespace orvo::build
