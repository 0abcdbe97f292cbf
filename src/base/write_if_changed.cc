#include "base/write_if_changed.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/fs.h"

namespace orvo::base {

bool HasContent(const std::string& path, std::string_view content) {
  // The size settles most changes without reading a byte.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::size_t>(st.st_size) != content.size()) return false;
  auto current = ReadWholeFile(path);
  return current && *current == content;
}

Result<bool> WriteFileIfChanged(const std::string& path, std::string_view content, mode_t newFileMode) {
  if (HasContent(path, content)) return false;
  // A directory in the way is reported as writing in place would report it,
  // not by the rename that would fail further on.
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Fail(PathError("open", path, EISDIR));
  }
  ORVO_TRY(WriteFileAtomically(path, content, newFileMode));
  return true;
}

}  // namespace orvo::base
