/*
 * Walks the source directory depth first and collects the grit files, each with a type taken from
 * its suffix and a stamp taken from its stat data. `FindGritFiles` opens the root and hands the
 * descriptor to a `Walker`, which opens each folder relative to its parent's descriptor and adds
 * to one shared list. Exclude patterns are split into path elements and matched element by
 * element, both during the walk and in `Excluded`, which judges a path without touching the disk.
 */
#include "rebrand/discover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>

#include "base/fs.h"
#include "base/path.h"
#include "base/strings.h"

namespace orvo::rebrand {

namespace {

// Matches one path element against one pattern element.
bool matchName(std::string_view pattern, std::string_view name) {
  // Greedy matching that remembers just the latest "*". For "a*bc" against "abbc" the star first
  // takes nothing, "c" then fails on the second "b", and the retry lets the star take one "b",
  // after which "bc" fits.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool matchElements(const std::vector<std::string>& pattern, size_t p, const std::vector<std::string>& path,
                   size_t n) {
  if (p == pattern.size()) return n == path.size();
  if (pattern[p] == "**") {
    for (size_t k = n; k <= path.size(); ++k) {
      if (matchElements(pattern, p + 1, path, k)) return true;
    }
    return false;
  }
  return n < path.size() && matchName(pattern[p], path[n]) && matchElements(pattern, p + 1, path, n + 1);
}

std::vector<std::string> elements(std::string_view path) {
  std::vector<std::string> out;
  for (auto& piece : base::Split(path, '/')) {
    // Dropping empty and "." pieces makes "./a//b/" and "a/b" the same path.
    if (!piece.empty() && piece != ".") out.push_back(std::move(piece));
  }
  return out;
}

// Whether `path` itself (not a folder above it) matches.
bool matchesPattern(const std::string& pattern, const std::vector<std::string>& path) {
  std::string_view p = pattern;
  // A "/" at the start or inside anchors the pattern at src/; one at the
  // end alone only says it names a folder.
  bool anchored = p.starts_with('/');
  while (p.starts_with('/')) p.remove_prefix(1);
  while (p.ends_with('/')) p.remove_suffix(1);
  anchored = anchored || p.find('/') != std::string_view::npos;
  std::vector<std::string> pe = elements(p);
  if (pe.empty()) return false;
  // Without an anchor there is one pattern element, compared with the last name only; the folders
  // above are the caller's concern.
  if (!anchored) return !path.empty() && matchName(pe[0], path.back());
  return matchElements(pe, 0, path, 0);
}

bool isTestData(std::string_view parent, std::string_view name) {
  if (name == "testdata" || name == "test_data") return true;
  return name == "data" && (parent == "test" || parent == "tests");
}

std::optional<FileType> typeOf(std::string_view name) {
  if (name.ends_with(".grd")) return FileType::kGrd;
  if (name.ends_with(".grdp")) return FileType::kGrdp;
  if (name.ends_with(".xtb")) return FileType::kXtb;
  return std::nullopt;
}

class Walker {
 public:
  Walker(const std::string& srcDir, const std::vector<std::string>& exclude)
      : src_(srcDir), exclude_(exclude) {}

  Status walk(int dirfd, const std::string& rel, std::string_view name, std::vector<GritFile>& out) {
    const std::string shown = rel.empty() ? src_ : base::JoinPath(src_, rel);
    // `fdopendir` takes over the descriptor, so `closedir` closes it on every later return. Each
    // level of the recursion keeps its own folder open.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dirfd), ::closedir);
    if (!dir) {
      int err = errno;
      ::close(dirfd);
      return Fail(base::PathError("open", shown, err));
    }
    struct Entry {
      std::string name;
      unsigned char type;
    };
    // The whole folder is listed before any entry is handled, so an args.gn found late still keeps
    // everything beside and below it out of `out`.
    std::vector<Entry> entries;
    // `readdir` returns null both at the end and on failure; only errno tells the two apart, so it
    // has to be zero beforehand.
    errno = 0;
    while (struct dirent* d = ::readdir(dir.get())) {
      std::string_view entry = d->d_name;
      if (entry == "." || entry == "..") continue;
      // A GN build folder: nothing in it is a source.
      if (entry == "args.gn") return Ok();
      entries.push_back({std::string(entry), d->d_type});
    }
    if (errno != 0) return Fail(base::PathError("read directory", shown, errno));
    const int fd = ::dirfd(dir.get());
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& e : entries) {
      unsigned char type = e.type;
      struct stat st{};
      bool statted = false;
      // Some file systems leave the type unknown. What is neither folder nor regular file is then
      // marked as a link, which is skipped below.
      if (type == DT_UNKNOWN) {
        if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        statted = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      std::string childRel = rel.empty() ? e.name : rel + "/" + e.name;
      if (type == DT_DIR) {
        if (e.name.starts_with('.') || isTestData(name, e.name)) continue;
        if (rel.empty() && (e.name == "out" || e.name == "orvo")) continue;
        if (excluded(childRel)) continue;
        // With `O_NOFOLLOW`, a folder swapped for a symbolic link since the listing fails to open
        // and is skipped, not followed.
        int child = ::openat(fd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
          if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) continue;  // replaced meanwhile
          return Fail(base::PathError("open", base::JoinPath(src_, childRel), errno));
        }
        ORVO_TRY(walk(child, childRel, e.name, out));
        continue;
      }
      if (type != DT_REG) continue;
      auto fileType = typeOf(e.name);
      if (!fileType || excluded(childRel)) continue;
      // The stamp needs stat data even when the listing gave the type, and the type is checked
      // again in case the entry changed meanwhile.
      if (!statted && ::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(st.st_mode)) continue;
      out.push_back({std::move(childRel), *fileType, StampOf(st, now_)});
    }
    return Ok();
  }

  // Read once per walker, so all stamps of one walk are taken against the same moment.
  std::int64_t now_ = NowNs();

 private:
  // Tests `rel` alone, not the folders above it: the walk never enters an excluded folder, so
  // nothing below one gets here.
  bool excluded(const std::string& rel) const {
    if (exclude_.empty()) return false;
    auto path = elements(rel);
    return std::any_of(exclude_.begin(), exclude_.end(),
                       [&](const std::string& p) { return matchesPattern(p, path); });
  }

  const std::string& src_;
  const std::vector<std::string>& exclude_;
};

}  // namespace

std::int64_t NowNs() {
  struct timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

bool Excluded(std::string_view path, const std::vector<std::string>& patterns) {
  std::vector<std::string> all = elements(path);
  // Tries each leading part of the path, so for "a/b/c.grd" a pattern that matches "a" or "a/b"
  // excludes the file as well.
  for (size_t depth = 1; depth <= all.size(); ++depth) {
    std::vector<std::string> leading(all.begin(), all.begin() + static_cast<long>(depth));
    for (const std::string& p : patterns) {
      if (matchesPattern(p, leading)) return true;
    }
  }
  return false;
}

Result<std::vector<GritFile>> FindGritFiles(const std::string& srcDir,
                                            const std::vector<std::string>& exclude) {
  int fd = ::open(srcDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(base::PathError("open", srcDir, errno));
  std::vector<GritFile> files;
  Walker walker(srcDir, exclude);
  ORVO_TRY(walker.walk(fd, "", "", files));
  // Sorting names within each folder does not give path order: the walk visits folder "a" before
  // "a.grd", yet "a.grd" sorts before "a/b.grd", as "." comes before "/".
  std::sort(files.begin(), files.end(), [](const GritFile& a, const GritFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace orvo::rebrand
