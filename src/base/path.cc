/*
 * Takes slash-separated paths apart and puts them together as text; only Getwd asks the system.
 * Clean is the base of the rest: Join and Dir pass their results through it, and Rel cleans both
 * arguments so that it can compare them element by element. JoinClean skips that pass when
 * IsLocalClean shows that plain concatenation is already clean.
 */
#include "base/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/strings.h"

namespace orvo::base {

// Builds the result in one pass, using `out` as a stack of elements. "a/../../b" pushes "a", pops
// it, keeps the second ".." because nothing is left to pop, and ends as "../b".
std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  std::string out;
  out.reserve(n);
  // `dotdot` marks where ".." may no longer back up: past the root, or past
  // leading ".." elements of a relative path.
  size_t read = 0;
  size_t dotdot = 0;
  if (rooted) {
    out.push_back('/');
    read = 1;
    dotdot = 1;
  }
  while (read < n) {
    // A slash, or a "." element: nothing to keep.
    if (path[read] == '/' || (path[read] == '.' && (read + 1 == n || path[read + 1] == '/'))) {
      ++read;
    } else if (path[read] == '.' && path[read + 1] == '.' && (read + 2 == n || path[read + 2] == '/')) {
      read += 2;
      if (out.size() > dotdot) {
        // Cuts the last element together with the slash before it: "/a/b" becomes "/a", then "/",
        // where `dotdot` stops the scan.
        size_t keep = out.size() - 1;
        while (keep > dotdot && out[keep] != '/') --keep;
        out.resize(keep);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out += "..";
        dotdot = out.size();
      }
    } else {
      // The root's own slash already separates the first element.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      while (read < n && path[read] != '/') out.push_back(path[read++]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::initializer_list<std::string_view> elements) {
  std::string joined;
  bool any = false;
  for (std::string_view element : elements) {
    // An empty first element must not leave a leading slash, which would turn "a" into "/a".
    if (element.empty()) continue;
    if (any) joined.push_back('/');
    joined.append(element);
    any = true;
  }
  if (!any) return "";
  return Clean(joined);
}

bool IsAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool IsLocalClean(std::string_view path) {
  size_t start = 0;
  // Runs one step past the end so that the last element is checked too; a leading or trailing
  // slash shows up as an empty part.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string_view part = path.substr(start, i - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = i + 1;
  }
  return true;
}

std::string JoinClean(const std::string& dir, std::string_view local) {
  // "/" alone goes through Join, since concatenation would give "//a".
  bool cleanDir = dir.size() > 1 && dir[0] == '/' && IsLocalClean(std::string_view(dir).substr(1));
  if (!cleanDir || !IsLocalClean(local)) return Join({dir, local});
  std::string joined;
  joined.reserve(dir.size() + 1 + local.size());
  joined.append(dir).append(1, '/').append(local);
  return joined;
}

std::string Dir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that "/a" gives "/" and not "."; Clean drops it elsewhere.
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return "/";
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

Result<std::string> Rel(std::string_view basePath, std::string_view targetPath) {
  std::string base = Clean(basePath);
  std::string targ = Clean(targetPath);
  if (targ == base) return std::string(".");
  // "." counts as no elements, so the whole target is returned.
  if (base == ".") base.clear();
  auto fail = [&] { return Failf("Rel: can't make {} relative to {}", targetPath, basePath); };
  const bool baseSlashed = !base.empty() && base[0] == '/';
  const bool targSlashed = !targ.empty() && targ[0] == '/';
  if (baseSlashed != targSlashed) return fail();

  // Move [b0, bi) and [t0, ti) to the first elements that differ.
  const size_t bl = base.size();
  const size_t tl = targ.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  // This ends because the cleaned paths differ, equal ones having returned above. Whole elements
  // are compared, so "/ab" shares only the root with "/a".
  while (true) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && targ[ti] != '/') ++ti;
    if (std::string_view(targ).substr(t0, ti - t0) != std::string_view(base).substr(b0, bi - b0)) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  // The base climbs out of where the target starts; no ".." chain can say that.
  if (std::string_view(base).substr(b0, bi - b0) == "..") return fail();
  // One ".." for each base element left: from "/a/b/c" to "/a/d", "b/c" remains, giving "../.."
  // and then "/d".
  if (b0 != bl) {
    std::string rel = "..";
    for (size_t i = b0; i < bl; ++i) {
      if (base[i] == '/') rel += "/..";
    }
    if (t0 != tl) {
      rel.push_back('/');
      rel.append(targ, t0);
    }
    return rel;
  }
  return targ.substr(t0);
}

Result<std::string> Getwd() {
  // A shell keeps the path the user typed in PWD; when it still names the
  // working directory, prefer it over the path with symbolic links resolved.
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/') {
    struct stat dot;
    if (::stat(".", &dot) != 0) return Failf("stat .: {}", ErrnoText(errno));
    struct stat named;
    // Device and inode together identify a directory, so a stale PWD fails this test and getcwd
    // decides.
    if (::stat(pwd, &named) == 0 && named.st_dev == dot.st_dev && named.st_ino == dot.st_ino) {
      return std::string(pwd);
    }
  }
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means only that the buffer was too small; it doubles from 4096 to 8192 and so on.
    if (errno != ERANGE) return Failf("getwd: {}", ErrnoText(errno));
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace orvo::base
