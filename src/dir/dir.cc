#include "dir/dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "base/fs.h"
#include "base/strings.h"
#include "base/unique_fd.h"

namespace orvo::dir {

namespace {

Directories directories;

bool AnyExists(const std::string& dir, std::initializer_list<std::string_view> entries) {
  for (std::string_view entry : entries) {
    if (PathExists(base::JoinPath(dir, entry))) return true;
  }
  return false;
}

bool isChromiumRoot(const std::string& dir) {
  return AnyExists(dir, {"src/BUILD.gn", "src/chrome", "src/content", "src/third_party/depot_tools"});
}

bool isSrcDir(const std::string& dir) {
  if (base::Base(dir) != "src") return false;
  // One marker is not enough: plenty of projects have a src/BUILD.gn.
  int found = 0;
  for (std::string_view entry : {"BUILD.gn", "chrome", "content", "third_party/depot_tools"}) {
    if (PathExists(base::JoinPath(dir, entry))) ++found;
  }
  return found >= 2;
}

bool isOrvoDir(const std::string& dir) {
  return base::Base(dir) == "orvo" && AnyExists(dir, {"orvo.yaml", "branding", "patches"});
}

// gn alone is no sign of depot_tools: Debian's generate-ninja puts one in
// /usr/bin. Only depot_tools also carries gclient.
bool IsDepotTools(const std::string& dir) {
  return PathExists(base::JoinPath(dir, "gn")) && PathExists(base::JoinPath(dir, "gclient"));
}

using base::PathError;

Status CopyBytes(int from, const std::string& source, int to, const std::string& destination) {
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return Ok();
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("read", source, errno));
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return Fail(PathError("write", destination, errno));
      }
      done += w;
    }
  }
}

}  // namespace

Directories FindChromiumDirectories(const std::string& start) {
  std::string current = start;
  while (true) {
    if (isChromiumRoot(current)) {
      return {current, base::JoinPath(current, "src"), base::JoinPath(current, "src", "orvo")};
    }
    if (isSrcDir(current)) return {base::Dir(current), current, base::JoinPath(current, "orvo")};
    if (isOrvoDir(current)) {
      std::string parent = base::Dir(current);
      return {base::Dir(parent), parent, current};
    }
    // A fresh, still empty src/orvo is no tool directory yet, but its
    // parent gives the checkout away.
    std::string parent = base::Dir(current);
    if (isSrcDir(parent)) return {base::Dir(parent), parent, base::JoinPath(parent, "orvo")};
    if (parent == current) {
      return {start, base::JoinPath(start, "src"), base::JoinPath(start, "src", "orvo")};
    }
    current = parent;
  }
}

Status InitWorkspace() {
  ORVO_ASSIGN_OR_RETURN(std::string cwd, base::Getwd());
  directories = FindChromiumDirectories(cwd);
  return Ok();
}

void SetDirectoriesForTesting(const Directories& dirs) { directories = dirs; }

const std::string& ProjectRoot() { return directories.projectRoot; }
const std::string& SrcDir() { return directories.srcDir; }
const std::string& OrvoDir() { return directories.orvoDir; }

std::string GetOrvoConfigPath() { return GetOrvoPath("orvo.yaml"); }

bool PathExists(const std::string& path) {
  // Follows symbolic links: a dangling link is no usable entry.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string GetDepotToolsPath() {
  std::string privateCopy = GetOrvoPath("third_party", "depot_tools");
  if (IsDepotTools(privateCopy)) return privateCopy;
  std::string inTree = GetSrcPath("third_party", "depot_tools");
  if (IsDepotTools(inTree)) return inTree;

  const char* path = std::getenv("PATH");
  if (path != nullptr && *path != '\0') {
    for (const std::string& entry : base::Split(path, ':')) {
      // An empty entry stands for whatever directory we run in; never take
      // the build tools from there.
      if (!entry.empty() && IsDepotTools(entry)) return entry;
    }
  }
  const char* configured = std::getenv("DEPOT_TOOLS_PATH");
  if (configured != nullptr && *configured != '\0' && IsDepotTools(configured)) return configured;
  return privateCopy;
}

Result<std::string> NormalizeFilePathToSrc(const std::string& path) {
  std::string absolute = path;
  if (!base::IsAbs(path)) {
    ORVO_ASSIGN_OR_WRAP(std::string cwd, base::Getwd(), "failed to get current directory");
    absolute = base::JoinPath(cwd, path);
  }
  ORVO_ASSIGN_OR_WRAP(std::string rel, base::Rel(SrcDir(), base::Clean(absolute)),
                      "failed to get relative path from src directory");
  if (base::StartsWith(rel, "..")) return Failf("file {} is outside src directory", path);
  return rel;
}

Status CopyFile(const std::string& source, const std::string& destination) {
  int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return Fail(PathError("open", source, errno));
  base::UniqueFd closeFrom(from);
  struct stat sourceInfo;
  if (::fstat(from, &sourceInfo) != 0) return Fail(PathError("stat", source, errno));
  // Both checks come before the destination is truncated, so bad input
  // leaves it as it was: a directory has no bytes to copy, and a file
  // copied onto itself would be emptied before it is read.
  if (S_ISDIR(sourceInfo.st_mode)) return Fail(PathError("read", source, EISDIR));
  struct stat destinationInfo;
  if (::stat(destination.c_str(), &destinationInfo) == 0 && destinationInfo.st_dev == sourceInfo.st_dev &&
      destinationInfo.st_ino == sourceInfo.st_ino) {
    return Ok();
  }

  int to = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (to < 0) return Fail(PathError("open", destination, errno));
  base::UniqueFd closeTo(to);
  ORVO_TRY(CopyBytes(from, source, to, destination));
  if (::fstat(from, &sourceInfo) != 0) return Fail(PathError("stat", source, errno));
  if (::fchmod(to, sourceInfo.st_mode & 07777) != 0) return Fail(PathError("chmod", destination, errno));
  return Ok();
}

}  // namespace orvo::dir
