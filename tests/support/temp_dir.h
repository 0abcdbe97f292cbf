#pragma once

#include <string>
#include <string_view>

namespace orvo::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away. Set ORVO_KEEP_TEST_DIRS=1 to keep it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with `rel`.
  std::string Path(std::string_view rel) const;

 private:
  std::string path_;
};

// Writes `content` to `path`, creating parent directories, with `mode`.
void WriteFile(const std::string& path, std::string_view content, unsigned mode = 0644);
std::string ReadFile(const std::string& path);
void MakeDirs(const std::string& path);

}  // namespace orvo::testing
