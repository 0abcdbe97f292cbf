#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <random>
#include <set>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/signals.h"
#include "base/unique_fd.h"

namespace orvo::base {

namespace {

constexpr std::string_view kMarker = ".orvo-tmp-";
constexpr size_t kSuffixLength = 6;
// Room left in a file name for the rest of the pattern.
constexpr size_t kLongestStem = 200;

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

bool isSuffixLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The file a rename must replace: `path` itself, or the end of the chain of
// symbolic links that starts there (renaming over the link would turn it
// into a copy).
std::string renameTarget(const std::string& path) {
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

// The folder of `path`, open for the calls relative to it.
UniqueFd openFolder(const std::string& dir) {
  return UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// `content` into a file without a name in the folder open as `dirfd`,
// named for the rename over `name` only. nullopt when the file system has
// no such files (the caller writes a named one instead).
std::optional<Status> replaceThroughUnnamedFile(int dirfd, const std::string& name, std::string_view content,
                                                mode_t mode, const struct stat* owner,
                                                const std::string& shown) {
#ifdef O_TMPFILE
  UniqueFd fd(::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd.get() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) return std::nullopt;
    return Fail(PathError("open", shown, errno));
  }
  auto fail = [&](std::string_view op, int err) -> Status { return Fail(PathError(op, shown, err)); };

  if (owner != nullptr) (void)::fchown(fd.get(), owner->st_uid, owner->st_gid);
  if (::fchmod(fd.get(), mode) != 0) return fail("chmod", errno);
  if (int err = WriteAll(fd.get(), content); err != 0) return fail("write", err);
  // Without the flush a crash right after the rename can leave an empty
  // file on file systems that delay data writes behind metadata.
  if (::fsync(fd.get()) != 0) return fail("sync", errno);

  // A name only from here to the rename, a few system calls later; a
  // signal that would end the run meanwhile waits until the rename is done.
  // A kill -9 there leaves a file of our pattern, which the next run in
  // this folder removes.
  TerminatingSignalsHeld held;
  const std::string procPath = fmt::format("/proc/self/fd/{}", fd.get());
  std::string named;
  for (int attempt = 0;; ++attempt) {
    named = TemporaryName(name);
    if (::linkat(AT_FDCWD, procPath.c_str(), dirfd, named.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno == EEXIST && attempt < 100) continue;
    // Without /proc the file cannot be named: fall back, nothing written.
    if (errno == ENOENT && attempt == 0) return std::nullopt;
    return fail("link", errno);
  }
  if (fd.Close() != 0) {
    int err = errno;
    ::unlinkat(dirfd, named.c_str(), 0);
    return fail("close", err);
  }
  if (::renameat(dirfd, named.c_str(), dirfd, name.c_str()) != 0) {
    int err = errno;
    ::unlinkat(dirfd, named.c_str(), 0);
    return fail("rename", err);
  }
  return Ok();
#else
  (void)dirfd, (void)name, (void)content, (void)mode, (void)owner, (void)shown;
  return std::nullopt;
#endif
}

}  // namespace

std::string TemporaryName(std::string_view stem) {
  if (stem.size() > kLongestStem) stem = stem.substr(0, kLongestStem);
  return fmt::format(".{}{}{}-{}", stem, kMarker, ::getpid(), randomSuffix());
}

std::optional<long> TemporaryOwner(std::string_view name) {
  // ".<stem>.orvo-tmp-<pid>-XXXXXX", the stem not empty.
  if (name.size() < kSuffixLength + 1 || name[0] != '.') return std::nullopt;
  std::string_view suffix = name.substr(name.size() - kSuffixLength);
  for (char c : suffix) {
    if (!isSuffixLetter(c)) return std::nullopt;
  }
  std::string_view rest = name.substr(0, name.size() - kSuffixLength);
  if (rest.empty() || rest.back() != '-') return std::nullopt;
  rest.remove_suffix(1);
  size_t marker = rest.rfind(kMarker);
  if (marker == std::string_view::npos || marker < 2) return std::nullopt;
  std::string_view digits = rest.substr(marker + kMarker.size());
  if (digits.empty() || digits[0] == '0') return std::nullopt;
  long pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool IsStaleTemporary(std::string_view name) {
  // git's lock beside a file of ours (an index git refreshed) is ours too.
  if (name.ends_with(".lock")) name.remove_suffix(5);
  std::optional<long> owner = TemporaryOwner(name);
  if (!owner || *owner == ::getpid()) return false;
  // A process we may not signal is still there.
  return static_cast<pid_t>(*owner) == *owner && ::kill(static_cast<pid_t>(*owner), 0) != 0 && errno == ESRCH;
}

void RemoveStaleTemporariesAt(int dirfd) {
  // Once a folder per run: what turns up there later is no leftover. A
  // folder is known by its inode and, where the file system keeps it, its
  // birth, since a folder made anew may get the inode of one removed.
  struct statx self{};
  if (::statx(dirfd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &self) != 0) return;
  static std::set<std::tuple<unsigned, unsigned, uint64_t, int64_t, uint32_t>> swept;
  bool born = (self.stx_mask & STATX_BTIME) != 0;
  if (!swept
           .insert({self.stx_dev_major, self.stx_dev_minor, self.stx_ino, born ? self.stx_btime.tv_sec : 0,
                    born ? self.stx_btime.tv_nsec : 0})
           .second) {
    return;
  }
  int listed = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    ::close(listed);
    return;
  }
  while (dirent* entry = ::readdir(listing)) {
    if (!IsStaleTemporary(entry->d_name)) continue;
    struct stat st{};
    if (::fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(dirfd, entry->d_name, 0);
  }
  ::closedir(listing);
}

void RemoveStaleTemporaries(const std::string& dir) {
  UniqueFd fd = openFolder(dir);
  if (fd.get() >= 0) RemoveStaleTemporariesAt(fd.get());
}

TemporaryFile::TemporaryFile(const std::string& dir, std::string_view stem) : path_(dir) {
  dirfd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd_ < 0) {
    error_ = errno;
    return;
  }
  create(stem);
}

TemporaryFile::TemporaryFile(int dirfd, std::string_view stem, const std::string& shownDir)
    : path_(shownDir) {
  dirfd_ = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 3);
  if (dirfd_ < 0) {
    error_ = errno;
    return;
  }
  create(stem);
}

void TemporaryFile::create(std::string_view stem) {
  // What a killed run left in this folder goes first.
  RemoveStaleTemporariesAt(dirfd_);
  for (int attempt = 0;; ++attempt) {
    name_ = TemporaryName(stem);
    // The file and its slot come into being together.
    TerminatingSignalsHeld held;
    fd_ = ::openat(dirfd_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      owned_ = true;
      slot_ = RememberTemporary(dirfd_, name_.c_str());
      break;
    }
    if (errno != EEXIST || attempt == 100) {
      error_ = errno;
      break;
    }
  }
  path_ = JoinPath(path_, name_);
}

TemporaryFile::~TemporaryFile() {
  Close();
  if (owned_) ::unlinkat(dirfd_, name_.c_str(), 0);
  Release();
  if (dirfd_ >= 0) ::close(dirfd_);
}

int TemporaryFile::Close() {
  if (fd_ < 0) return 0;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

int TemporaryFile::RenameOver(std::string_view target) {
  if (!owned_) return EBADF;
  if (::renameat(dirfd_, name_.c_str(), dirfd_, std::string(target).c_str()) != 0) return errno;
  Release();
  return 0;
}

void TemporaryFile::Release() {
  owned_ = false;
  ForgetTemporary(slot_);
  slot_ = -1;
}

Status WriteFileAtomicallyAt(int dirfd, const std::string& name, std::string_view content, mode_t newFileMode,
                             const std::string& shown) {
  mode_t mode;
  struct stat st{};
  const bool existed = ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
  if (existed && S_ISDIR(st.st_mode)) return Fail(PathError("rename", shown, EISDIR));
  if (existed) {
    // A rename needs no write permission on the file itself; ask for it
    // all the same, so a file the user made read-only stays as it is.
    if (::faccessat(dirfd, name.c_str(), W_OK, 0) != 0) {
      return Fail(PathError("open", shown, errno));
    }
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = newFileMode & ~mask;
  }

  RemoveStaleTemporariesAt(dirfd);
  if (auto done = replaceThroughUnnamedFile(dirfd, name, content, mode, existed ? &st : nullptr, shown)) {
    return *done;
  }
  TemporaryFile temp(dirfd, name, Dir(shown));
  if (temp.fd() < 0) return Fail(PathError("open", shown, temp.error()));
  auto fail = [&](std::string_view op, int err) { return Fail(PathError(op, shown, err)); };
  // Keeps the owner when root edits someone else's file; anyone else can
  // only give the file to themselves, which it already is.
  if (existed) (void)::fchown(temp.fd(), st.st_uid, st.st_gid);
  if (::fchmod(temp.fd(), mode) != 0) return fail("chmod", errno);
  if (int err = WriteAll(temp.fd(), content); err != 0) return fail("write", err);
  if (::fsync(temp.fd()) != 0) return fail("sync", errno);
  if (int err = temp.Close(); err != 0) return fail("close", err);
  if (int err = temp.RenameOver(name); err != 0) return fail("rename", err);
  return Ok();
}

Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t newFileMode) {
  const std::string target = renameTarget(path);
  UniqueFd folder = openFolder(Dir(target));
  if (folder.get() < 0) return Fail(PathError("open", path, errno));
  return WriteFileAtomicallyAt(folder.get(), Base(target), content, newFileMode, path);
}

Result<bool> WriteFileIfChangedAt(int dirfd, const std::string& name, std::string_view content,
                                  mode_t newFileMode, const std::string& shown) {
  // One look at the target: the size settles most changes without reading
  // a byte, and a directory in the way is reported as writing in place
  // would report it, not by the rename that would fail further on.
  if (struct stat st{}; ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(PathError("open", shown, EISDIR));
    if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == content.size()) {
      UniqueFd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      std::string current(content.size() + 1, '\0');
      size_t filled = 0;
      while (fd.get() >= 0 && filled < current.size()) {
        ssize_t n = ::read(fd.get(), current.data() + filled, current.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
      }
      if (fd.get() >= 0 && filled == content.size() &&
          std::string_view(current).substr(0, filled) == content) {
        return false;
      }
    }
  }
  ORVO_TRY(WriteFileAtomicallyAt(dirfd, name, content, newFileMode, shown));
  return true;
}

Result<bool> WriteFileIfChanged(const std::string& path, std::string_view content, mode_t newFileMode) {
  const std::string target = renameTarget(path);
  UniqueFd folder = openFolder(Dir(target));
  if (folder.get() < 0) return Fail(PathError("open", path, errno));
  return WriteFileIfChangedAt(folder.get(), Base(target), content, newFileMode, path);
}

Result<UniqueFd> FileHolding(std::string_view content, const std::string& fallbackDir) {
  UniqueFd fd(::memfd_create("orvo-input", MFD_CLOEXEC));
#ifdef O_TMPFILE
  if (fd.get() < 0) fd.Reset(::open(fallbackDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
#endif
  if (fd.get() < 0) {
    TemporaryFile named(fallbackDir, "input");
    if (named.fd() < 0) return Fail(PathError("open", named.path(), named.error()));
    fd.Reset(::fcntl(named.fd(), F_DUPFD_CLOEXEC, 3));
    if (fd.get() < 0) return Fail(PathError("dup", named.path(), errno));
    // The destructor removes the name; the descriptor keeps the file.
  }
  if (int err = WriteAll(fd.get(), content); err != 0) return Fail(PathError("write", "input file", err));
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return Fail(PathError("seek", "input file", errno));
  return fd;
}

}  // namespace orvo::base
