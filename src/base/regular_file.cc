#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  std::string data;
  ORVO_TRY(ReadRegularFileInto(path, maxBytes, data));
  return data;
}

Status ReadRegularFileInto(const std::string& path, size_t maxBytes, std::string& out) {
  return ReadRegularFileAt(AT_FDCWD, path, path, maxBytes, out);
}

Status ReadRegularFileAt(int dirfd, const std::string& name, const std::string& path, size_t maxBytes,
                         std::string& out) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer. It changes nothing for a regular file.
  UniqueFd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(PathError("open", path, errno));
  return ReadOpenRegularFile(fd.get(), path, maxBytes, out);
}

Status ReadOpenRegularFile(int fd, const std::string& path, size_t maxBytes, std::string& out) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return Fail(PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return Fail(notRegular(path, st.st_mode));
  auto tooLarge = [&] { return Failf("read {}: file too large (over {} bytes)", path, maxBytes); };
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge();
  // One byte more than the file holds: a read that comes back short has
  // met the end, so most files take a single read. The file may still
  // grow while we read it.
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (out.size() > maxBytes) return tooLarge();
      out.resize(std::min(maxBytes + 1, out.size() + 65536));
    }
    ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("read", path, errno));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
    if (filled < out.size() && filled == static_cast<size_t>(st.st_size)) break;
  }
  if (filled > maxBytes) return tooLarge();
  out.resize(filled);
  return Ok();
}

Status CheckRegularFile(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Fail(PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return Fail(notRegular(path, st.st_mode));
  return Ok();
}

}  // namespace orvo::base
