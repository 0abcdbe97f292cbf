#include "base/write_if_changed.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/fs.h"

namespace orvo::base {

Result<bool> WriteFileIfChanged(const std::string& path, std::string_view content, mode_t newFileMode) {
  // One look at the target: the size settles most changes without reading
  // a byte, and a directory in the way is reported as writing in place
  // would report it, not by the rename that would fail further on.
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(PathError("open", path, EISDIR));
    if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == content.size()) {
      if (auto current = ReadWholeFile(path); current && *current == content) return false;
    }
  }
  ORVO_TRY(WriteFileAtomically(path, content, newFileMode));
  return true;
}

}  // namespace orvo::base
