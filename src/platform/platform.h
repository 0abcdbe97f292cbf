#pragma once

#include <array>
#include <string_view>

#include "base/error.h"
#include "types/types.h"

namespace orvo::platform {

// The host's operating system as the target: "darwin", "linux" or
// "windows"; "unsupported OS: <name>" elsewhere.
Result<types::OS> GetTargetOS();

// The OS for a system name as uname reports it ("Linux", "Darwin", ...).
Result<types::OS> TargetOSFromSystemName(std::string_view sysname);

// A patch catalogue's platform folders, in the order it reads them (after
// its own top level), with the OS whose patches each holds.
struct PatchFolder {
  std::string_view folder;
  std::string_view os;
};
inline constexpr std::array<PatchFolder, 3> kPatchFolders = {{
    {"windows", "windows"},
    {"linux", "linux"},
    {"macOS", "darwin"},
}};

// The folder that holds `os`'s own patches ("macOS" for darwin); `os`
// itself for an OS without one.
std::string_view PatchFolderOf(std::string_view os);

}  // namespace orvo::platform
