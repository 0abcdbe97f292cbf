/*
 * Locates the running program, reads and orders version texts, and puts files in place by rename.
 * InstallFile fills a temporary file in the destination's own directory and renames it over the
 * destination; MoveFile tries a plain rename first and turns to InstallFile only when the two
 * paths lie on different file systems. ExtractVersion and CompareVersions share one scanner for
 * three dotted numbers, but only the comparison looks at what follows the third.
 */
#include "install/install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/strings.h"
#include "dir/dir.h"

namespace orvo::install {

namespace {

using base::PathError;

Error renameError(const std::string& from, const std::string& to, int err) {
  return Errorf("rename {} {}: {}", from, to, base::ErrnoText(err));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the "N.N.N" that `text` starts with, 0 when it does not.
size_t threeNumbersLength(std::string_view text) {
  size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return 0;
      ++at;
    }
    size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    // Each number needs a digit: "1.2" and "1..3" both give 0.
    if (at == start) return 0;
  }
  return at;
}

using VersionParts = std::array<std::string_view, 3>;

std::optional<VersionParts> parseVersion(std::string_view text) {
  size_t length = threeNumbersLength(text);
  if (length == 0) return std::nullopt;
  if (length < text.size() && text[length] != '-' && text[length] != '+') return std::nullopt;
  VersionParts parts;
  std::string_view rest = text.substr(0, length);
  for (std::string_view& part : parts) {
    size_t dot = rest.find('.');
    part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    // Leading zeros say nothing about size; without them the longer run
    // of digits is the larger number, whatever its length.
    while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
  }
  return parts;
}

// Holds only for digits without leading zeros, as parseVersion leaves them: "10" beats "9" by
// length, and equal lengths compare digit by digit. Nothing is converted, so no number can
// overflow.
int compareNumbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

Result<std::string> ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Failf("cannot find executable path");
    // readlink cuts a long path without an error, so a completely filled buffer may hold only part
    // of it and the read is repeated with twice the room.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::string> ExtractVersion(std::string_view output) {
  constexpr std::string_view kWord = "version ";
  // A "version " without three numbers behind it is passed over: "version info, version 1.2.3"
  // gives "1.2.3".
  for (size_t at = output.find(kWord); at != std::string_view::npos; at = output.find(kWord, at + 1)) {
    std::string_view rest = output.substr(at + kWord.size());
    if (size_t length = threeNumbersLength(rest); length > 0) return std::string(rest.substr(0, length));
  }
  return Failf("failed to parse version from output: {}", output);
}

int CompareVersions(std::string_view a, std::string_view b) {
  std::optional<VersionParts> left = parseVersion(a);
  std::optional<VersionParts> right = parseVersion(b);
  // Two texts that both fail to parse compare as equal; if only `a` parses the result is 1, if
  // only `b` does, -1.
  if (!left || !right) return (left ? 1 : 0) - (right ? 1 : 0);
  for (size_t i = 0; i < left->size(); ++i) {
    if (int order = compareNumbers((*left)[i], (*right)[i]); order != 0) return order;
  }
  return 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  // A path that cannot be examined matches nothing, itself included.
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Status InstallFile(const std::string& source, const std::string& destination) {
  // Hidden, so a half-written copy never turns up as a command on PATH.
  // An interrupt removes it as well (base/atomic_file.h).
  base::TemporaryFile temporary(base::Dir(destination), base::Base(destination));
  if (temporary.fd() < 0) return Fail(PathError("open", temporary.path(), temporary.error()));
  temporary.Close();

  ORVO_TRY(dir::CopyFile(source, temporary.path()));
  if (int err = temporary.RenameOver(base::Base(destination)); err != 0) {
    return Fail(renameError(temporary.path(), destination, err));
  }
  return Ok();
}

Status MoveFile(const std::string& source, const std::string& destination) {
  if (::rename(source.c_str(), destination.c_str()) == 0) return Ok();
  if (errno != EXDEV) return Fail(renameError(source, destination, errno));
  // Another file system: copied whole first, so that the source goes only
  // once the copy is in place.
  ORVO_TRY(InstallFile(source, destination));
  if (::unlink(source.c_str()) != 0) {
    // Both files exist at this point, the destination complete.
    return Fail(Wrap(PathError("remove", source, errno), "installed a copy, but the original stays"));
  }
  return Ok();
}

}  // namespace orvo::install
