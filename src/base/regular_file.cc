#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs.h"
#include "base/unique_fd.h"

namespace orvo::base {

namespace {

// A directory reads as the system says when one is read.
Error notRegular(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return PathError("read", path, EISDIR);
  return Errorf("read {}: not a regular file", path);
}

}  // namespace

Result<std::string> ReadRegularFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer. It changes nothing for a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(PathError("open", path, errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return Fail(PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return Fail(notRegular(path, st.st_mode));
  auto tooLarge = [&] { return Failf("read {}: file too large (over {} bytes)", path, maxBytes); };
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge();
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("read", path, errno));
    }
    if (n == 0) break;
    // The file may grow while we read it.
    if (data.size() + static_cast<size_t>(n) > maxBytes) return tooLarge();
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

Status CheckRegularFile(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Fail(PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return Fail(notRegular(path, st.st_mode));
  return Ok();
}

}  // namespace orvo::base
