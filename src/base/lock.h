#pragma once

// An exclusive advisory lock on a directory, held for as long as the object
// lives. The kernel drops it when the process ends in any way, kill -9
// included, so there is never a stale lock to clean up; and since the lock
// sits on the directory itself, no file is created for it.

#include <optional>
#include <string>

#include "base/error.h"

namespace orvo::base {

class DirectoryLock {
 public:
  // What a failed attempt found.
  struct Busy {
    std::optional<long> holder;  // the process holding the lock, when the system tells
  };

  // Takes the lock on `dir` without waiting. Busy when another process
  // holds it. A directory that cannot be opened or locked at all (missing,
  // a file system without locks) yields a lock that holds nothing: the
  // callers' work must not depend on locks being available.
  static std::expected<DirectoryLock, Busy> TryAcquire(const std::string& dir);

  DirectoryLock(DirectoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

  // Whether the lock is really held.
  bool held() const { return fd_ >= 0; }

 private:
  explicit DirectoryLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The process that holds a lock taken with flock on the file with device
// `dev` and inode `ino`, read from a /proc/locks listing; nullopt when none
// is listed.
std::optional<long> FlockHolderIn(const std::string& listing, unsigned long long dev, unsigned long long ino);

}  // namespace orvo::base
