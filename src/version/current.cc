// The version of the Chromium checkout on disk.

#include <optional>

#include "base/fs.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "version/chromium_version.h"
#include "version/version.h"

namespace orvo::version {

namespace {

// The four parts of chrome/VERSION; a part left empty when no line names it.
struct VersionParts {
  std::string major, minor, build, patch;

  bool Complete() const { return !major.empty() && !minor.empty() && !build.empty() && !patch.empty(); }
  std::string Text() const { return major + "." + minor + "." + build + "." + patch; }
};

VersionParts parseVersionFile(std::string_view content) {
  VersionParts parts;
  for (std::string_view raw : base::SplitLines(content)) {
    std::string_view line = base::TrimSpace(raw);
    if (line.starts_with("MAJOR=")) {
      parts.major = line.substr(6);
    } else if (line.starts_with("MINOR=")) {
      parts.minor = line.substr(6);
    } else if (line.starts_with("BUILD=")) {
      parts.build = line.substr(6);
    } else if (line.starts_with("PATCH=")) {
      parts.patch = line.substr(6);
    }
  }
  return parts;
}

// The tag exactly on the current commit of the current directory, when it
// names a version.
std::optional<std::string> versionFromTag() {
  auto run = git::Run({"describe", "--tags", "--exact-match"}, "", git::Streams::kCapture);
  if (!run || !run->Success()) return std::nullopt;
  std::string tag(base::TrimSpace(run->out));
  if (!IsValidChromiumVersion(tag)) return std::nullopt;
  return tag;
}

}  // namespace

Result<std::string> GetCurrentChromiumVersion() {
  std::string path = dir::GetSrcPath("chrome", "VERSION");
  if (dir::PathExists(path)) {
    // A few lines; anything else in its place is no version file.
    ORVO_ASSIGN_OR_RETURN(std::string content, base::ReadRegularFile(path, size_t{1} << 16));
    VersionParts parts = parseVersionFile(content);
    if (parts.Complete()) return parts.Text();
  }
  if (auto tag = versionFromTag()) return *tag;
  return Failf("could not determine current Chromium version");
}

}  // namespace orvo::version
