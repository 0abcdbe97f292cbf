/*
 * Prepares a new workspace by writing a .gclient file and running gclient to fetch the pinned
 * Chromium revision. SetupChromium first loads the configuration, the target OS and its build
 * entry, so a missing setting stops it before .gclient is written. It then writes the file, moves
 * into the workspace and starts the sync, which finds .gclient through the working directory. The
 * first step that fails ends the run, and its error is returned with a phrase naming that step.
 */
#include "chromium/chromium.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "config/config.h"
#include "depot/depot.h"
#include "dir/dir.h"
#include "orvoenv/env.h"
#include "platform/platform.h"
#include "settings/remotes.h"

namespace orvo::chromium {

namespace {

// An existing file is truncated and rewritten in place, so a write that fails midway leaves a
// partial file.
Status writeNewFile(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Failf("open {}: {}", path, base::ErrnoText(errno));
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() may change errno, so the write's error is saved first.
      int err = errno;
      ::close(fd);
      return Failf("write {}: {}", path, base::ErrnoText(err));
    }
    // write() may take fewer bytes than asked; the loop goes on with the rest.
    content.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return Failf("close {}: {}", path, base::ErrnoText(errno));
  return Ok();
}

// Moves back to the directory that was current when it was made, on every
// way out; a failure to move back is ignored as nothing could be done.
class RestoreWorkingDirectory {
 public:
  RestoreWorkingDirectory() {
    if (auto wd = base::Getwd()) saved_ = *wd;
  }
  ~RestoreWorkingDirectory() {
    // saved_ is empty when Getwd failed, and then the process stays where it is.
    if (!saved_.empty()) (void)::chdir(saved_.c_str());
  }
  RestoreWorkingDirectory(const RestoreWorkingDirectory&) = delete;
  RestoreWorkingDirectory& operator=(const RestoreWorkingDirectory&) = delete;

 private:
  std::string saved_;
};

}  // namespace

std::string GclientFileContent(const std::string& chromiumUrl) {
  return fmt::format(
      "solutions = [\n"
      "  {{\n"
      "    \"name\": \"src\",\n"
      "    \"url\": \"{}\",\n"
      "    \"managed\": False,\n"
      "    \"custom_deps\": {{}},\n"
      "    \"custom_vars\": {{}},\n"
      "  }},\n"
      "]\n",
      chromiumUrl);
}

Status SetupChromium(const std::string& chromiumDir) {
  fmt::print("🌐 Setting up Chromium source...\n");

  ORVO_ASSIGN_OR_WRAP(auto config, config::Load(), "failed to load orvo.yaml");
  ORVO_ASSIGN_OR_WRAP(auto os, platform::GetTargetOS(), "failed to get target OS");
  ORVO_ASSIGN_OR_WRAP(auto build, config::GetBuildConfig(*config, os), "failed to get build configuration");
  const std::string& chromiumVersion = build.ChromiumVersion;

  fmt::print("   Creating .gclient configuration...\n");
  ORVO_TRY_WRAP(
      writeNewFile(base::JoinPath(chromiumDir, ".gclient"), GclientFileContent(settings::ChromiumRepoURL())),
      "failed to create .gclient file");

  // Made before chdir, so that it saves the caller's directory. The .gclient path is used earlier
  // still, so a relative chromiumDir means the same folder there and in chdir.
  RestoreWorkingDirectory restore;
  if (::chdir(chromiumDir.c_str()) != 0) {
    return Failf("failed to change to src directory: chdir {}: {}", chromiumDir, base::ErrnoText(errno));
  }

  std::string depotTools = dir::GetDepotToolsPath();
  fmt::print("   Fetching Chromium source (this may take a while)...\n");
  ORVO_TRY_WRAP(depot::RunChecked(depotTools + "/gclient", {"sync", "--revision=" + chromiumVersion}, ""),
                "failed to fetch Chromium source");

  fmt::print("   ✅ Chromium source fetched successfully\n");
  return Ok();
}

}  // namespace orvo::chromium
