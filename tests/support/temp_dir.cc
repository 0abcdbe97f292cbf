/*
 * Gives a test a directory of its own and the file reads and writes to fill it. The constructor
 * creates the directory and stores its resolved path, on which Path builds; the destructor deletes
 * the tree unless the environment says to keep it. A file that cannot be opened throws.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvo::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvo-test-XXXXXX";
  // mkdtemp writes the chosen name over the XXXXXX in place, hence the mutable string.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolve symlinks (macOS /tmp, bind mounts) so paths compare as the
  // tool sees them.
  path_ = fs::canonical(templ).string();
}

TempDir::~TempDir() {
  const char* keep = std::getenv("ORVO_KEEP_TEST_DIRS");
  if (keep && std::string(keep) == "1") return;
  std::error_code ec;
  // Make everything writable first so read-only fixtures can go too.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory and permissions both follow links, so without the link check a target outside
    // the tree could have its mode changed. Adding the bits before increment lets the walk enter a
    // directory made 0000.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::Path(std::string_view rel) const { return path_ + "/" + std::string(rel); }

void MakeDirs(const std::string& path) { fs::create_directories(path); }

void WriteFile(const std::string& path, std::string_view content, unsigned mode) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the data before the mode is set; chmod ignores the umask, so 0644 means
  // exactly 0644.
  out.close();
  ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace orvo::testing
