#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/path.h"
#include "base/signals.h"
#include "base/strings.h"
#include "base/unique_fd.h"
#include "base/unnamed_file.h"

namespace orvo::base {

namespace {

// The file a rename must replace: `path` itself, or the end of the chain of
// symbolic links that starts there (renaming over the link would turn it
// into a copy).
std::string RenameTarget(const std::string& path) {
  constexpr int kMaxLinkHops = 40;
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st{};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<size_t>(n));
    current = IsAbs(target) ? Clean(target) : JoinPath(Dir(current), target);
  }
  return current;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Error PathError(std::string_view op, std::string_view path, int errnum) {
  return Errorf("{} {}: {}", op, path, ErrnoText(errnum));
}

Status MkdirAll(const std::string& path, mode_t mode) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(PathError("mkdir", path, ENOTDIR));
  }
  std::string parent = Parent(path);
  if (parent != path && parent != ".") ORVO_TRY(MkdirAll(parent, mode));
  if (::mkdir(path.c_str(), mode) != 0) {
    int err = errno;
    // Someone else may have made it in the meantime; that is as good.
    if (IsDirectory(path)) return Ok();
    return Fail(PathError("mkdir", path, err));
  }
  return Ok();
}

Result<std::vector<DirEntry>> ReadDirEntries(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Fail(PathError("open", path, errno));
  std::vector<DirEntry> entries;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
    errno = 0;
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) return Fail(PathError("readdirent", path, err));
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Result<std::vector<std::string>> ReadDirNames(const std::string& path) {
  ORVO_ASSIGN_OR_RETURN(auto entries, ReadDirEntries(path));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (DirEntry& entry : entries) names.push_back(std::move(entry.name));
  return names;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

Entry LookAt(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, S_ISLNK(st.st_mode)};
}

Result<std::string> ReadWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(PathError("open", path, errno));
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("read", path, errno));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

Status WriteWholeFile(const std::string& path, std::string_view data, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return Fail(PathError("open", path, errno));
  if (int err = WriteAll(fd.get(), data); err != 0) return Fail(PathError("write", path, err));
  // A delayed write error (full disk, network file system) shows up here.
  if (fd.Close() != 0) return Fail(PathError("close", path, errno));
  return Ok();
}

Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t newFileMode) {
  const std::string target = RenameTarget(path);

  mode_t mode;
  struct stat st{};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed) {
    // A rename needs no write permission on the file itself; ask for it
    // all the same, so a file the user made read-only stays as it is.
    if (::access(target.c_str(), W_OK) != 0) return Fail(PathError("open", path, errno));
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = newFileMode & ~mask;
  }

  // A dot name keeps the half-written file out of listings and globs that
  // might take it for a real one (a second patch, a command on PATH).
  // An interrupt removes it as well (base/signals.h).
  if (auto done = ReplaceThroughUnnamedFile(target, content, mode, existed ? &st : nullptr, path)) {
    return *done;
  }
  TemporaryFile temp(JoinPath(Dir(target), "." + Base(target) + ".tmp-XXXXXX"));
  if (temp.fd() < 0) return Fail(PathError("open", path, temp.error()));
  auto fail = [&](std::string_view op, int err) { return Fail(PathError(op, path, err)); };

  if (existed) {
    // Keeps the owner when root edits someone else's file; anyone else can
    // only give the file to themselves, which it already is.
    (void)::fchown(temp.fd(), st.st_uid, st.st_gid);
  }
  if (::fchmod(temp.fd(), mode) != 0) return fail("chmod", errno);
  if (int err = WriteAll(temp.fd(), content); err != 0) return fail("write", err);
  // Without the flush a crash right after the rename can leave an empty
  // file on file systems that delay data writes behind metadata.
  if (::fsync(temp.fd()) != 0) return fail("sync", errno);
  if (int err = temp.Close(); err != 0) return fail("close", err);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) return fail("rename", errno);
  temp.Release();
  return Ok();
}

std::string TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace orvo::base
