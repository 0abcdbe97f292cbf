#include "base/unnamed_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <random>
#include <set>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/signals.h"
#include "base/unique_fd.h"

namespace orvo::base {

namespace {

// When this process started, as near as the clock tells: set while the
// program is loaded.
const struct timespec kStarted = [] {
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

bool changedBeforeStart(const struct stat& st) {
  return st.st_mtim.tv_sec < kStarted.tv_sec ||
         (st.st_mtim.tv_sec == kStarted.tv_sec && st.st_mtim.tv_nsec < kStarted.tv_nsec);
}

constexpr std::string_view kMarker = ".tmp-";
constexpr size_t kSuffixLength = 6;

std::string randomSuffix() {
  static std::mt19937_64 generator(
      std::random_device{}() ^ static_cast<uint64_t>(::getpid()) ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (size_t i = 0; i < kSuffixLength; ++i) suffix.push_back(kLetters[generator() % kLetters.size()]);
  return suffix;
}

}  // namespace

std::optional<Status> ReplaceThroughUnnamedFile(const std::string& target, std::string_view content,
                                                mode_t mode, const struct stat* owner,
                                                const std::string& shown) {
#ifdef O_TMPFILE
  const std::string dir = Dir(target);
  RemoveStaleTemporaries(dir);
  UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd.get() < 0) {
    // No unnamed files here (an older kernel, a file system without them):
    // the caller's named file does instead.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) return std::nullopt;
    return Fail(PathError("open", shown, errno));
  }
  auto fail = [&](std::string_view op, int err) -> Status { return Fail(PathError(op, shown, err)); };

  if (owner != nullptr) (void)::fchown(fd.get(), owner->st_uid, owner->st_gid);
  if (::fchmod(fd.get(), mode) != 0) return fail("chmod", errno);
  if (int err = WriteAll(fd.get(), content); err != 0) return fail("write", err);
  if (::fsync(fd.get()) != 0) return fail("sync", errno);

  // A name only from here to the rename, a few system calls later; a
  // signal that would end the run meanwhile waits until the rename is done,
  // so that no named file is left behind.
  TerminatingSignalsHeld held;
  const std::string procPath = fmt::format("/proc/self/fd/{}", fd.get());
  std::string named;
  for (int attempt = 0;; ++attempt) {
    named = JoinPath(dir, "." + Base(target) + std::string(kMarker) + randomSuffix());
    if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno == EEXIST && attempt < 100) continue;
    // Without /proc the file cannot be named: fall back, nothing written.
    if (errno == ENOENT && attempt == 0) return std::nullopt;
    return fail("link", errno);
  }
  if (fd.Close() != 0) {
    int err = errno;
    ::unlink(named.c_str());
    return fail("close", err);
  }
  if (::rename(named.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(named.c_str());
    return fail("rename", err);
  }
  return Ok();
#else
  (void)target, (void)content, (void)mode, (void)owner, (void)shown;
  return std::nullopt;
#endif
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < 1 + kMarker.size() + kSuffixLength || name[0] != '.') return false;
  return name.substr(name.size() - kSuffixLength - kMarker.size(), kMarker.size()) == kMarker;
}

void RemoveStaleTemporaries(const std::string& dir) {
  // Once a folder per run: what is left there later is our own.
  static std::set<std::string> swept;
  if (!swept.insert(dir).second) return;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  int dirFd = ::dirfd(listing);
  while (dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    struct stat st{};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || !changedBeforeStart(st)) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace orvo::base
