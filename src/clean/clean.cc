/*
 * Finds what a clean would remove, measures it, and deletes it one directory at a time. Plan reads
 * the disk without changing it and returns Items that hold a path, the names to keep and a size.
 * Remove takes one Item and checks its path again, as it may have changed in between. It first
 * moves the old directory to a name starting with kAside, by a plain rename or by swapping in a
 * fresh directory with the kept files, and only then deletes it. A deletion cut short leaves that
 * name behind, which Plan looks for later.
 */
#include "clean/clean.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/beneath.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "base/unique_fd.h"
#include "dir/dir.h"
#include "orvoenv/env.h"
#include "rebrand/md5.h"

namespace orvo::clean {

namespace {

// asideName builds names with this prefix and Plan recognises leftovers by it, so the two must
// keep using the same one.
constexpr std::string_view kAside = ".orvo-clean-";
// What `gn clean` needs of a build directory, besides args.gn, to leave
// one ninja can regenerate: it keeps the rule that reruns gn.
const std::vector<std::string> kGnCleanKeeps = {"args.gn", "build.ninja", "build.ninja.d"};

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// lstat does not follow a link, so a link to a directory gives false here.
bool isRealDirectory(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A path outside src/ is shown in full, since a relative form would have to climb out with "..".
std::string shownPath(const std::string& path) {
  auto rel = base::Rel(dir::SrcDir(), path);
  if (rel && base::IsLocalClean(*rel)) return *rel;
  return path;
}

// Entries of a directory, without following it if it is a link.
std::vector<std::string> namesIn(int dirfd) {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
  // dirfd stays open. The duplicate shares its read position with dirfd, hence the rewind before
  // reading; without it a second listing could start at the end and look empty.
  int fd = ::dup(dirfd);
  if (fd < 0) return names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    ::close(fd);
    return names;
  }
  ::rewinddir(dir.get());
  while (dirent* d = ::readdir(dir.get())) {
    std::string_view name = d->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // The names are collected before the caller acts on them, so removeBelow does not delete entries
  // from a directory it is still reading. Sorting makes the order of work repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Adds the disk space of the entries below dirfd to total, one directory level per call. `keep`
// applies to the top level only: the recursion passes an empty list, so a nested file that happens
// to be called args.gn is counted. Entries that can't be read are left out of the sum and raise no
// error.
void addUsage(int dirfd, std::set<std::pair<dev_t, ino_t>>& seen, std::uint64_t& total,
              const std::vector<std::string>& keep) {
  for (const std::string& name : namesIn(dirfd)) {
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    struct stat st{};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A file with several hard links is counted at the first name met and skipped at the others.
    // Directories are exempt, as their link count can exceed one merely through their
    // subdirectories.
    if (st.st_nlink > 1 && !S_ISDIR(st.st_mode) && !seen.insert({st.st_dev, st.st_ino}).second) continue;
    // st_blocks counts units of 512 bytes whatever the file system's block size: a one-byte file
    // that occupies 8 blocks adds 4096. Sparse files thus count for what they occupy, not for
    // their length.
    total += static_cast<std::uint64_t>(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode)) continue;
    base::UniqueFd child(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.get() >= 0) addUsage(child.get(), seen, total, {});
  }
}

// Removes everything below the directory open as `dirfd`; links are
// removed themselves, never followed.
Status removeBelow(int dirfd, const std::string& shown) {
  for (const std::string& name : namesIn(dirfd)) {
    // A plain unlink is tried first, which saves a stat for each file. On a directory it fails
    // with EISDIR on Linux or EPERM under POSIX, and only those two lead on to the descent below.
    // An entry that is already gone counts as removed.
    if (::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) {
      return Fail(base::PathError("unlinkat", shown + "/" + name, errno));
    }
    // O_NOFOLLOW makes the open fail if the entry has become a link since the unlink was tried, so
    // the descent stays inside the tree.
    base::UniqueFd child(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.get() < 0) return Fail(base::PathError("open", shown + "/" + name, errno));
    ORVO_TRY(removeBelow(child.get(), shown + "/" + name));
    child.Reset();
    // This works only on an empty directory. If namesIn could not list the child and returned
    // nothing, the error for a non-empty directory surfaces here.
    if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return Fail(base::PathError("unlinkat", shown + "/" + name, errno));
    }
  }
  return Ok();
}

// Removes the directory `name` of the folder open as `parentfd`.
Status removeTree(int parentfd, const std::string& name, const std::string& shown) {
  base::UniqueFd fd(::openat(parentfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    // A directory that is already gone is the wanted result, not an error.
    if (errno == ENOENT) return Ok();
    return Fail(base::PathError("open", shown, errno));
  }
  ORVO_TRY(removeBelow(fd.get(), shown));
  fd.Reset();
  if (::unlinkat(parentfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return Fail(base::PathError("unlinkat", shown, errno));
  }
  return Ok();
}

// A new name beside `name` in the folder open as `parentfd` that nothing
// holds: ".orvo-clean-<name>-<pid>-<n>".
std::string asideName(int parentfd, const std::string& name) {
  // The counter steps past names that an earlier process with the same pid left behind: for
  // "Default" and pid 4242 it tries ".orvo-clean-Default-4242-0", then "-1" at the end.
  for (int n = 0;; ++n) {
    std::string aside = fmt::format("{}{}-{}-{}", kAside, name, ::getpid(), n);
    struct stat st{};
    if (::fstatat(parentfd, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return aside;
  }
}

bool gnAvailable() {
  return ::access(base::JoinPath(dir::GetDepotToolsPath(), std::string_view("gn")).c_str(), X_OK) == 0;
}

// `gn clean`, which keeps args.gn and writes what makes ninja rerun gn.
bool runGnClean(const std::string& buildDir) {
  base::ProcessOptions options;
  options.program = base::JoinPath(dir::GetDepotToolsPath(), std::string_view("gn"));
  options.args = {"clean", buildDir};
  // gn looks for the source root from its working directory upwards, so it has to start in src/.
  options.working_dir = dir::SrcDir();
  options.env = orvoenv::EnvWithDepotTools();
  options.out = base::Output::kDiscard;
  options.err = base::Output::kInherit;
  auto run = base::RunProcess(options);
  return run && run->Success();
}

// The caches the build is set up to use.
void addCaches(const std::vector<std::string>& buildDirs, std::vector<Item>& items) {
  // A cache counts as in use when its variable is set or when a build directory's args.gn names it
  // as cc_wrapper. Either sign is enough, and one build directory is enough for the whole
  // workspace.
  bool ccache = !env("CCACHE_DIR").empty(), sccache = !env("SCCACHE_DIR").empty();
  for (const std::string& b : buildDirs) {
    auto args = base::ReadRegularFile(base::JoinPath(b, std::string_view("args.gn")), size_t{1} << 20);
    if (!args) continue;
    for (std::string_view line : base::SplitLines(*args)) {
      line = base::TrimSpace(line);
      if (!line.starts_with("cc_wrapper")) continue;
      // "sccache" contains "ccache", so the longer name has to be tested first; the other way
      // round an sccache build would be taken for ccache.
      if (line.find("sccache") != std::string_view::npos) {
        sccache = true;
      } else if (line.find("ccache") != std::string_view::npos) {
        ccache = true;
      }
    }
  }
  const std::string home = env("HOME");
  std::string cacheHome = env("XDG_CACHE_HOME");
  if (cacheHome.empty() && !home.empty()) cacheHome = base::JoinPath(home, std::string_view(".cache"));
  // Each candidate passes through this filter, so callers may hand in paths that are empty or
  // don't exist. What remains is a real directory with an absolute, cleaned path, which the
  // comparisons below rely on.
  auto add = [&](std::string path, std::string what, std::vector<std::string> keep) {
    if (path.empty() || !base::IsAbs(path)) return;
    path = base::Clean(path);
    // A cache set to the home folder, the root or a folder holding the
    // workspace is no cache to remove.
    if (path == "/" || path == base::Clean(home) || base::IsWithin(dir::ProjectRoot(), path)) return;
    if (!isRealDirectory(path)) return;
    // Several sources can lead to the same cache, for example SISO_CACHE_DIR pointing at a build
    // directory's own .siso_cache. Listing it twice would count its size twice.
    for (const Item& i : items) {
      if (i.path == path) return;
    }
    Item item;
    item.kind = Item::Kind::kCache;
    item.path = path;
    item.shown = shownPath(path);
    item.what = std::move(what);
    item.keep = std::move(keep);
    items.push_back(std::move(item));
  };
  if (ccache) {
    std::string dirPath = env("CCACHE_DIR");
    // The order is CCACHE_DIR, then ~/.ccache if that directory exists, then "ccache" in the
    // user's cache folder.
    if (dirPath.empty() && !home.empty()) {
      std::string legacy = base::JoinPath(home, std::string_view(".ccache"));
      dirPath = isRealDirectory(legacy) ? legacy : base::JoinPath(cacheHome, std::string_view("ccache"));
    }
    add(dirPath, "ccache, ccache.conf kept", {"ccache.conf"});
  }
  if (sccache) {
    std::string dirPath = env("SCCACHE_DIR");
    if (dirPath.empty() && !cacheHome.empty()) {
      dirPath = base::JoinPath(cacheHome, std::string_view("sccache"));
    }
    add(dirPath, "sccache", {});
  }
  add(env("SISO_CACHE_DIR"), "Siso cache", {});
  for (const std::string& b : buildDirs) {
    add(base::JoinPath(b, std::string_view(".siso_cache")), "Siso cache", {});
    add(base::JoinPath(b, std::string_view(".reproxy_tmp/cache")), "reclient cache", {});
    // Inside a gclient checkout reclient keeps a build directory's cache
    // in the root's .reproxy_cache, named by the MD5 of its temporary
    // folder's path.
    std::string tmp = base::JoinPath(b, std::string_view(".reproxy_tmp"));
    add(base::JoinPath(dir::ProjectRoot(), std::string_view(".reproxy_cache"), rebrand::Md5Hex(tmp)),
        "reclient cache", {});
  }
}

}  // namespace

std::string FormatSize(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // The bound on `unit` stops at PiB, so larger values just grow in that unit. 1536 gives 1.5 and
  // "1.5 KiB"; 1048576 gives 1024 KiB, is divided once more and prints as "1.0 MiB".
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, units[unit]);
}

// Gives 0 when the path is missing, is a link or can't be opened. The directory's own blocks are
// not included; Plan adds them where the directory itself goes.
std::uint64_t DiskUsage(const std::string& path, const std::vector<std::string>& keep) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  // The set is new for each call, so a file hard-linked into two items is counted once in each.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::uint64_t total = 0;
  addUsage(fd.get(), seen, total, keep);
  return total;
}

Result<std::vector<Item>> Plan(const Request& request) {
  std::vector<Item> items;
  const std::string out = dir::GetSrcPath("out");
  struct stat st{};
  bool haveOut = ::lstat(out.c_str(), &st) == 0;
  if (haveOut && S_ISLNK(st.st_mode)) {
    return Failf("{} is a symbolic link: clean follows no link out of src/; clean its target by hand", out);
  }
  std::vector<std::string> buildDirs;
  if (haveOut && S_ISDIR(st.st_mode)) {
    ORVO_ASSIGN_OR_RETURN(auto names, base::ReadDirNames(out));
    for (const std::string& name : names) {
      std::string path = base::JoinPath(out, name);
      if (!isRealDirectory(path)) continue;
      // Leftovers are sorted out before the args.gn test, because a half-deleted build directory
      // may still hold its args.gn. They are listed whatever the request asks for.
      if (name.starts_with(kAside)) {
        items.push_back(
            {Item::Kind::kLeftover, path, shownPath(path), "left by an interrupted clean", {}, 0});
        continue;
      }
      // Only a directory with a regular args.gn counts as a build directory; other folders in out
      // are left alone.
      if (isRegularFile(base::JoinPath(path, std::string_view("args.gn")))) buildDirs.push_back(path);
    }
  }
  // With neither flag or with `all`, build directories are listed; with `cache` alone they are
  // not, but buildDirs is still needed to find their caches.
  const bool output = !request.cache || request.all;
  if (output) {
    for (const std::string& path : buildDirs) {
      Item item;
      item.path = path;
      item.shown = shownPath(path);
      if (request.all) {
        item.kind = Item::Kind::kBuildDirectory;
        item.what = "whole build directory";
      } else {
        item.kind = Item::Kind::kBuildOutput;
        item.what = "build output, args.gn kept";
        item.keep = {"args.gn"};
        // What `gn clean` left is clean already.
        auto names = base::ReadDirNames(path);
        // A directory holding just args.gn and build.ninja is skipped; one more entry, such as
        // obj, puts it on the list. Without this a second clean would report work again after `gn
        // clean`.
        if (names && std::all_of(names->begin(), names->end(), [](const std::string& n) {
              return std::find(kGnCleanKeeps.begin(), kGnCleanKeeps.end(), n) != kGnCleanKeeps.end();
            })) {
          continue;
        }
      }
      items.push_back(std::move(item));
    }
  }
  if (request.cache) {
    addCaches(buildDirs, items);
    // What an interrupted clean of a cache left beside it.
    std::set<std::string> parents;
    for (const Item& i : items) {
      // The names are gathered in a set first because the next loop appends to `items`, which
      // would invalidate the iterators of this one.
      if (i.kind == Item::Kind::kCache) parents.insert(base::Dir(i.path) + "\n" + base::Base(i.path));
    }
    for (const std::string& entry : parents) {
      auto [parent, name] = std::pair{entry.substr(0, entry.find('\n')), entry.substr(entry.find('\n') + 1)};
      auto names = base::ReadDirNames(parent);
      if (!names) continue;
      for (const std::string& n : *names) {
        std::string path = base::JoinPath(parent, n);
        // The dash after the name keeps similar names apart: for a cache called "ccache",
        // ".orvo-clean-ccache-7-0" matches and ".orvo-clean-ccache2-7-0" does not.
        if (n.starts_with(std::string(kAside) + name + "-") && isRealDirectory(path)) {
          items.push_back(
              {Item::Kind::kLeftover, path, shownPath(path), "left by an interrupted clean", {}, 0});
        }
      }
    }
  }
  for (Item& item : items) {
    item.bytes = DiskUsage(item.path, item.keep);
    struct stat self{};
    // For build output the directory itself remains, so its own blocks are not counted as freed;
    // for the other kinds it goes too.
    if (item.kind != Item::Kind::kBuildOutput && ::lstat(item.path.c_str(), &self) == 0) {
      item.bytes += static_cast<std::uint64_t>(self.st_blocks) * 512;
    }
  }
  return items;
}

// Until the rename or the exchange succeeds, item.path keeps its old content, and a failure before
// that point returns with at most an aside copy to drop. After it, item.path is either gone or
// holds just the kept files, and what is left to do is deleting the old tree.
Status Remove(const Item& item, bool& gnRan) {
  gnRan = false;
  const std::string parent = base::Dir(item.path);
  const std::string name = base::Base(item.path);
  // The renames and deletions below are relative to this descriptor, so they stay in the same
  // folder even if its path is renamed meanwhile.
  base::UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (parentFd.get() < 0) return Fail(base::PathError("open", parent, errno));
  struct stat st{};
  if (::fstatat(parentFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Ok();
    return Fail(base::PathError("stat", item.path, errno));
  }
  if (!S_ISDIR(st.st_mode)) return Failf("refusing to remove {}: not a directory", item.path);

  const bool gnClean = item.kind == Item::Kind::kBuildOutput && gnAvailable();
  std::vector<std::string> keep = item.keep;
  // Replaces the item's own list, which holds args.gn alone: gn is run on the directory after the
  // swap and needs the two ninja files there as well.
  if (gnClean) keep = kGnCleanKeeps;
  const std::string aside = asideName(parentFd.get(), name);
  // With nothing to keep, a single rename makes the path disappear at once, however long the
  // deletion then takes.
  if (keep.empty()) {
    if (::renameat(parentFd.get(), name.c_str(), parentFd.get(), aside.c_str()) != 0) {
      return Fail(base::PathError("rename", item.path, errno));
    }
  } else {
    // A fresh directory with only what stays takes the old one's place in
    // one step; the old one, now aside, goes after.
    if (::mkdirat(parentFd.get(), aside.c_str(), st.st_mode & 07777) != 0) {
      return Fail(base::PathError("mkdir", base::JoinPath(parent, aside), errno));
    }
    for (const std::string& k : keep) {
      std::string from = base::JoinPath(item.path, k);
      // Not each kept name has to exist; a build directory that was never generated has no
      // build.ninja, and ccache.conf is optional.
      if (!isRegularFile(from)) continue;
      auto bytes = base::ReadRegularFile(from, size_t{256} << 20);
      struct stat kst{};
      if (!bytes || ::lstat(from.c_str(), &kst) != 0) continue;
      if (auto written =
              base::WriteFileAtomically(base::JoinPath(parent, aside, k), *bytes, kst.st_mode & 07777);
          !written) {
        // The write's error is the one to report; the copy aside goes if it can.
        [[maybe_unused]] Status dropped = removeTree(parentFd.get(), aside, base::JoinPath(parent, aside));
        return written;
      }
    }
    if (::renameat2(parentFd.get(), aside.c_str(), parentFd.get(), name.c_str(), RENAME_EXCHANGE) != 0) {
      // removeTree makes system calls of its own that can overwrite errno, so the rename's error
      // is saved before the copy is dropped.
      int err = errno;
      [[maybe_unused]] Status dropped = removeTree(parentFd.get(), aside, base::JoinPath(parent, aside));
      return Fail(base::PathError("rename", item.path, err));
    }
  }
  // On both ways here `aside` names the old directory: the rename moved it there, or the exchange
  // gave its name to the fresh one. If the deletion fails, gn is not run and the rest stays under
  // the aside name.
  ORVO_TRY(removeTree(parentFd.get(), aside, base::JoinPath(parent, aside)));
  if (gnClean) {
    // gn runs only once the old output is gone, on the small directory that took its place. If it
    // fails, the two ninja files are removed and the directory is left as a clean without gn
    // leaves it, with args.gn alone.
    gnRan = runGnClean(item.path);
    if (!gnRan) {
      // Without gn's regeneration rule, the next build's gn gen makes all.
      for (const char* stale : {"build.ninja", "build.ninja.d"}) {
        ::unlinkat(parentFd.get(), base::JoinPath(name, std::string_view(stale)).c_str(), 0);
      }
    }
  }
  return Ok();
}

}  // namespace orvo::clean
