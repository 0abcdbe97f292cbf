#pragma once

// An exclusive advisory lock on a directory, held for as long as the object
// lives. The kernel drops it when the process ends in any way, kill -9
// included, so there is never a stale lock to clean up; and since the lock
// sits on the directory itself, no file is created for it.

#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/unique_fd.h"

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

  // Whether the lock is really held.
  bool held() const { return fd_.get() >= 0; }

 private:
  explicit DirectoryLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The process that holds a lock taken with flock on the file with device
// `dev` and inode `ino`, read from a /proc/locks listing; nullopt when none
// is listed.
std::optional<long> FlockHolderIn(const std::string& listing, unsigned long long dev, unsigned long long ino);

}  // namespace orvo::base
