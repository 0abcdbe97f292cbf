/*
 * Turns the system name uname reports into one of three supported OS values, and maps an OS to the
 * catalogue folder of its patches through `kPatchFolders`.
 */
#include "platform/platform.h"

#include <sys/utsname.h>

#include "base/strings.h"

namespace orvo::platform {

Result<types::OS> TargetOSFromSystemName(std::string_view sysname) {
  // Lowered first, as the comparisons below are all against lower case: "MINGW64_NT-10.0" becomes
  // "mingw64_nt-10.0" and matches by its prefix.
  const std::string name = base::ToLower(sysname);
  if (name == "linux") return types::OS("linux");
  if (name == "darwin") return types::OS("darwin");
  // Windows shells built on MSYS or Cygwin report names like MINGW64_NT-10.0.
  if (name == "windows_nt" || base::StartsWith(name, "mingw") || base::StartsWith(name, "msys") ||
      base::StartsWith(name, "cygwin")) {
    return types::OS("windows");
  }
  return Failf("unsupported OS: {}", name);
}

Result<types::OS> GetTargetOS() {
  struct utsname host;
  if (uname(&host) != 0) return Failf("unsupported OS: unknown");
  return TargetOSFromSystemName(host.sysname);
}

std::string_view PatchFolderOf(std::string_view os) {
  for (const PatchFolder& f : kPatchFolders) {
    if (f.os == os) return f.folder;
  }
  return os;
}

}  // namespace orvo::platform
