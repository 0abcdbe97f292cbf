// Moving the checkout to a version with gclient.

#include "depot/depot.h"
#include "dir/dir.h"
#include "version/chromium_version.h"

namespace orvo::version {

Status SyncChromiumToVersion(const std::string& version) {
  // gclient finds .gclient by searching upward from where it starts.
  ORVO_TRY_WRAP(
      depot::RunChecked(dir::GetDepotToolsPath() + "/gclient", {"sync", "--revision=" + version}, ""),
      "gclient sync failed");
  return Ok();
}

}  // namespace orvo::version
