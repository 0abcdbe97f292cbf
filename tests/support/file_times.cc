/*
 * Stamps a whole tree with one known modification time and later lists the entries that no longer
 * carry it. SetTreeTimes comes first, then the command under test, then EntriesNotAt with the same
 * seconds. Both use walk, so they skip the same entries, but the root itself is stamped and not
 * checked.
 */
#include "support/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>

namespace orvo::testing {

namespace {

namespace fs = std::filesystem;

template <class Visit>
void walk(const std::string& root, Visit visit) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  // A directory that cannot be read ends the walk quietly through ec instead of throwing.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    visit(it->path().string());
  }
}

}  // namespace

void SetTreeTimes(const std::string& root, long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, root.c_str(), times, AT_SYMLINK_NOFOLLOW);
  walk(root,
       [&](const std::string& path) { ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW); });
}

std::string EntriesNotAt(const std::string& root, long seconds) {
  std::set<std::string> changed;
  walk(root, [&](const std::string& path) {
    struct stat st{};
    // With seconds 100, a rewrite at 100.5 is still listed because of its nanoseconds.
    if (::lstat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec != seconds || st.st_mtim.tv_nsec != 0) {
      changed.insert(fs::relative(path, root).string());
    }
  });
  std::string lines;
  for (const auto& path : changed) lines += path + "\n";
  return lines;
}

long ModifiedSeconds(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

}  // namespace orvo::testing
