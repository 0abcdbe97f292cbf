/*
 * Tells the two supported working directories apart by the last part of the current path and by
 * whether the configuration file is there.
 */
#include "mode/mode.h"

#include "base/path.h"
#include "dir/dir.h"

namespace orvo::mode {

Result<WorkingMode> DetectWorkingMode() {
  ORVO_ASSIGN_OR_WRAP(std::string cwd, base::Getwd(), "failed to get current directory");
  const std::string name = base::Base(cwd);
  if (name == "orvo") {
    // A directory named "orvo" is settled here: without its orvo.yaml the src check is not tried.
    if (dir::PathExists(base::JoinPath(cwd, "orvo.yaml"))) return WorkingMode{kOrvoDirectory, "orvo.yaml"};
    return Failf("orvo.yaml not found in orvo/ directory");
  }
  if (name == "src" && dir::PathExists(base::JoinPath(cwd, "orvo", "orvo.yaml"))) {
    return WorkingMode{kChromiumSrc, "orvo/orvo.yaml"};
  }
  return Failf("orvo CLI must be run from orvo/ directory or chromium/src/ directory");
}

}  // namespace orvo::mode
