// Moving the checkout to a version with gclient.

#include "base/process.h"
#include "dir/dir.h"
#include "orvoenv/env.h"
#include "version/chromium_version.h"

namespace orvo::version {

Status SyncChromiumToVersion(const std::string& version) {
  base::ProcessOptions options;
  options.program = dir::GetDepotToolsPath() + "/gclient";
  options.args = {"sync", "--revision=" + version};
  // gclient finds .gclient by searching upward from where it starts.
  options.working_dir = "";
  options.env = orvoenv::EnvWithDepotTools();
  options.in = base::Input::kNull;
  ORVO_TRY_WRAP(base::RunChecked(options), "gclient sync failed");
  return Ok();
}

}  // namespace orvo::version
