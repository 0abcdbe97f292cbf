/*
 * Takes a non-blocking flock on a directory and, when it is already taken, looks up the holder's
 * pid in /proc/locks. TryAcquire has three outcomes: a held lock, an empty one when the directory
 * cannot be opened or locked, or Busy.
 */
#include "base/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "base/fs.h"
#include "base/unique_fd.h"

namespace orvo::base {

namespace {

// Only Linux lists who holds which lock; elsewhere the holder stays unknown.
std::optional<long> holderOf(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  auto listing = ReadWholeFile("/proc/locks");
  if (!listing) return std::nullopt;
  return FlockHolderIn(*listing, st.st_dev, st.st_ino);
}

}  // namespace

std::optional<long> FlockHolderIn(const std::string& listing, unsigned long long dev,
                                  unsigned long long ino) {
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line
  // carries "->" after the number and is no holder.
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    // On a waiter's line "->" is read as the kind, so this test skips it too.
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> where)) continue;
    unsigned int majorNumber = 0, minorNumber = 0;
    unsigned long long inode = 0;
    // Device numbers are hexadecimal, the inode decimal: "08:01:5678" gives major 8, minor 1,
    // inode 5678.
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &majorNumber, &minorNumber, &inode) != 3) continue;
    if (inode == ino && majorNumber == major(dev) && minorNumber == minor(dev)) return pid;
  }
  return std::nullopt;
}

std::expected<DirectoryLock, DirectoryLock::Busy> DirectoryLock::TryAcquire(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return DirectoryLock(UniqueFd());
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // The listing is read after the attempt failed, so the holder may be gone by then and the pid
    // empty.
    if (errno == EWOULDBLOCK) return std::unexpected(Busy{holderOf(fd.get())});
    return DirectoryLock(UniqueFd());
  }
  // The lock lasts only while the descriptor stays open, so the returned object takes it over.
  return DirectoryLock(std::move(fd));
}

}  // namespace orvo::base
