#pragma once

// What a build writes before its tools run, and when gn has to run again.

#include <functional>
#include <string>

#include "base/error.h"
#include "base/lock.h"
#include "build/version_file.h"
#include "clean/advice.h"

namespace orvo::build {

// The files a build writes, worked out before anything is touched.
struct Settings {
  VersionFile version;
  std::string gnArgLines;  // args.gn's settings, written with the time
};

// Writes `settings` for the build in `outDir`: empties the directory first
// when `clean`, creates it, writes the VERSION file and args.gn, and
// records the build's start for the next build's advice. Only these writes
// are the workspace's: `lock` takes the workspace lock, held just while
// they are made, so that the tools run after them may take as long as
// they need without holding others off. Whether args.gn changed.
Result<bool> WriteSettings(const std::string& outDir, const Settings& settings, bool clean,
                           const clean::BuildFacts& facts,
                           const std::function<Result<base::DirectoryLock>()>& lock);

// Whether gn gen has to run before ninja. ninja reruns gn by itself when a
// BUILD.gn file changes; only new arguments, a missing build graph or the
// user's asking (`forced`) need it, and gn gen makes ninja reload the whole
// graph.
bool GNGenNeeded(const std::string& outDir, bool argsChanged, bool forced);

}  // namespace orvo::build
