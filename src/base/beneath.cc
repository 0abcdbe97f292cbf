/*
 * Reads, writes and removes files named relative to a root directory, refusing paths whose links
 * or ".." lead out of it. The walk starts at the root's open descriptor, takes one element at a
 * time and hands back the open parent folder with the last name. The methods of Beneath then act
 * relative to that descriptor, so a folder renamed in the meantime does not redirect them. Open
 * comes first, since it supplies the descriptor and the resolved root. ResolveBeneath is the
 * counterpart for callers that need a path as text, and it keeps nothing open.
 */
#include "base/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"

namespace orvo::base {

namespace {

// Fails unless the whole path exists, which is why ResolveBeneath first looks for the longest part
// that does.
Result<std::string> realPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return Fail(PathError("realpath", path, errno));
  return std::string(buffer);
}

Error leadsOutside(const std::string& root) {
  return Errorf("a symbolic link on the way leads outside {}", root);
}

}  // namespace

bool IsWithin(const std::string& path, const std::string& dir) {
  if (path == dir) return true;
  // A comparison of text, so both paths must be clean and resolved already. The slash after the
  // prefix matters: with dir "/a/b", "/a/b/c" is within and "/a/bc" is not. "/" ends in its own
  // slash and needs no second one.
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (dir == "/" || path[dir.size()] == '/');
}

Result<std::string> ResolveBeneath(const std::string& root, const std::string& path, bool followLast) {
  ORVO_ASSIGN_OR_RETURN(std::string realRoot, realPath(root));
  // The longest leading part that exists decides where the rest will go.
  std::string existing = Dir(path);
  struct stat st{};
  // lstat and not stat, so a dangling link counts as existing; realPath then fails on it and the
  // path is refused, not taken for a folder still to be made. For "/r/a/b/c" where only "/r/a"
  // exists, the search stops at "/r/a" and "b/c" is appended to its resolved form.
  while (::lstat(existing.c_str(), &st) != 0) {
    std::string parent = Dir(existing);
    if (parent == existing) break;
    existing = parent;
  }
  auto realExisting = realPath(existing);
  if (!realExisting) return Fail(leadsOutside(root));
  ORVO_ASSIGN_OR_RETURN(std::string rest, Rel(existing, path));
  std::string resolved = JoinPath(*realExisting, rest);
  // The search above began at the parent, so a link as the last element is still unresolved here.
  // One that leads nowhere is refused too.
  if (followLast && ::lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    auto target = realPath(resolved);
    if (!target) return Fail(leadsOutside(root));
    resolved = *target;
  }
  // A link that arrives back at the root is refused as well, unless `path` is itself a spelling of
  // the root.
  if (!IsWithin(resolved, realRoot) || (resolved == realRoot && Clean(path) != Clean(root))) {
    return Fail(leadsOutside(root));
  }
  return resolved;
}

namespace {

// Links followed on one walk before it gives up, as the kernel does.
constexpr int kMaxLinks = 40;

// Why a walk stopped: the errno of the step that failed, or an escape.
struct WalkFailure {
  // Stays 0 for an escape, so callers test `escaped` before they build a message from the errno.
  int err = 0;
  bool escaped = false;
  std::string where;  // the path that failed, below the root
};

// The elements of `path` that move somewhere ("" and "." left out).
std::vector<std::string> elementsOf(std::string_view path) {
  std::vector<std::string> parts;
  // ".." is kept, because an element before it may be a link and only the walk knows where that
  // leads: "a//./b/../c" gives a, b, "..", c.
  for (std::string& part : Split(path, '/')) {
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
  }
  return parts;
}

// The text of the link `name` in `dirfd`, or its errno (EINVAL: no link).
std::expected<std::string, int> linkText(int dirfd, const std::string& name) {
  std::string text(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dirfd, name.c_str(), text.data(), text.size());
    if (n < 0) return std::unexpected(errno);
    // readlinkat cuts a long text short without an error, so a result that fills the buffer may be
    // incomplete. A text of 256 bytes is read again into 512.
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// The walk itself. `rootfd` is the open root, `realRoot` its resolved
// path. With `createAll` every element is a directory, made where missing,
// and the result is the last one; otherwise the result is the folder of
// the last element and its name, a link there walked through when
// `followLast`.
std::expected<std::pair<UniqueFd, std::string>, WalkFailure> walk(int rootfd, const std::string& realRoot,
                                                                  const std::string& rel, bool followLast,
                                                                  bool createAll) {
  // What is left to walk. Following a link puts its elements in front: if "l" points to "x/y",
  // then "l/f" goes on as x, y, f.
  std::deque<std::string> todo;
  for (std::string& part : elementsOf(rel)) todo.push_back(std::move(part));
  std::vector<UniqueFd> stack;  // the directories below the root, in order
  // Runs parallel to `stack`, one name for each open directory. Both must grow, shrink and be
  // cleared together, or errors would name the wrong folder.
  std::vector<std::string> names;
  int links = 0;
  auto top = [&] { return stack.empty() ? rootfd : stack.back().get(); };
  auto here = [&] { return JoinStrings(names, "/"); };
  auto fail = [&](int err, std::string_view name) {
    std::string where = here();
    if (!name.empty()) where = where.empty() ? std::string(name) : where + "/" + std::string(name);
    return std::unexpected(WalkFailure{err, false, where});
  };
  auto escape = [&] { return std::unexpected(WalkFailure{0, true, here()}); };
  // Puts the elements of a link's text in front of what remains.
  auto expand = [&](const std::string& text) -> bool {
    // False means either too many links or a target outside the root; callers tell the two apart
    // by looking at `links`. The count covers the whole walk, so links that point at each other
    // end at the 41st.
    if (++links > kMaxLinks) return false;
    std::vector<std::string> parts = elementsOf(text);
    if (IsAbs(text)) {
      // Only a link that names a place below the root by its resolved
      // path can be followed: its elements are walked from the root.
      std::vector<std::string> rootParts = elementsOf(realRoot);
      // Compared by whole elements: with the root "/srv/a", a link to "/srv/ab/x" is refused, and
      // one to "/srv/a/b" leaves just "b" to walk.
      if (parts.size() < rootParts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) {
        return false;
      }
      parts.erase(parts.begin(), parts.begin() + static_cast<long>(rootParts.size()));
      stack.clear();
      names.clear();
    }
    // The link's own name was never pushed, so a relative text goes on from the folder that holds
    // the link.
    todo.insert(todo.begin(), parts.begin(), parts.end());
    return true;
  };

  while (!todo.empty()) {
    std::string name = std::move(todo.front());
    todo.pop_front();
    if (name == "..") {
      // Going up returns to the descriptor opened on the way down and does not ask the kernel for
      // the parent, so a directory moved meanwhile cannot lift the walk above the root.
      // "a/../../x" drops a and then stops here.
      if (stack.empty()) return escape();
      stack.pop_back();
      names.pop_back();
      continue;
    }
    if (todo.empty() && !createAll) {
      if (followLast) {
        auto text = linkText(top(), name);
        // An error falls through on purpose: a last element that is no link, or does not exist
        // yet, is returned by name. After a link the loop goes round again, so a chain is followed
        // to its end.
        if (text) {
          if (!expand(*text)) return links > kMaxLinks ? fail(ELOOP, name) : escape();
          continue;
        }
      }
      // top() belongs to `stack` or to the caller, so the result gets a duplicate that outlives
      // the walk.
      UniqueFd parent(::fcntl(top(), F_DUPFD_CLOEXEC, 3));
      if (parent.get() < 0) return fail(errno, "");
      return std::make_pair(std::move(parent), name);
    }
    // O_NOFOLLOW with O_DIRECTORY makes a link fail here, so that it is followed by `expand` under
    // the walk's rules and not by the kernel. O_PATH is enough for relative calls and needs no
    // read permission on the directory.
    UniqueFd next(::openat(top(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() >= 0) {
      stack.push_back(std::move(next));
      names.push_back(name);
      continue;
    }
    int err = errno;
    if (err == ENOENT && createAll) {
      // EEXIST means someone else made it first. Either way the name goes back in front, to be
      // opened by the same step as any other element.
      if (::mkdirat(top(), name.c_str(), 0755) != 0 && errno != EEXIST) return fail(errno, name);
      todo.push_front(name);
      continue;
    }
    // A plain file gives ENOTDIR too, so reading the link text decides which it is.
    if (err == ELOOP || err == ENOTDIR) {
      auto text = linkText(top(), name);
      if (!text) return fail(ENOTDIR, name);
      if (!expand(*text)) return links > kMaxLinks ? fail(ELOOP, name) : escape();
      continue;
    }
    return fail(err, name);
  }
  // Every element walked (or none given): the last directory itself.
  UniqueFd last(::fcntl(top(), F_DUPFD_CLOEXEC, 3));
  if (last.get() < 0) return fail(errno, "");
  // The empty name tells callers that the path ended at a directory with no last element to act
  // on, as "", "." and "a/.." do.
  return std::make_pair(std::move(last), std::string());
}

// Removes what is at `name` in `dirfd`, below a directory first; a link
// is removed, never followed.
int removeTreeAt(int dirfd, const std::string& name) {
  if (::unlinkat(dirfd, name.c_str(), 0) == 0) return 0;
  if (errno == ENOENT) return 0;
  if (errno != EISDIR && errno != EPERM) return errno;
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    int err = errno;
    ::close(fd);
    return err;
  }
  // The names are gathered first, so that the folder does not change while it is being listed.
  std::vector<std::string> entries;
  while (dirent* entry = ::readdir(listing)) {
    std::string_view entryName = entry->d_name;
    if (entryName != "." && entryName != "..") entries.emplace_back(entryName);
  }
  int err = 0;
  for (const std::string& entry : entries) {
    // One failure does not stop the rest, and the first errno is kept. The listing owns the
    // descriptor used here, so it is closed after the loop.
    if (int failed = removeTreeAt(::dirfd(listing), entry); failed != 0 && err == 0) err = failed;
  }
  ::closedir(listing);
  if (err != 0) return err;
  if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
  return 0;
}

}  // namespace

Result<Beneath> Beneath::Open(const std::string& root) {
  ORVO_ASSIGN_OR_RETURN(std::string realRoot, realPath(root));
  UniqueFd fd(::open(realRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(PathError("open", root, errno));
  return Beneath(Clean(root), std::move(realRoot), std::move(fd));
}

std::string Beneath::shown(const std::string& rel) const { return JoinPath(root_, rel); }

Result<std::pair<UniqueFd, std::string>> Beneath::parentOf(const std::string& rel, bool followLast) const {
  auto walked = walk(fd_.get(), realRoot_, rel, followLast, /*createAll=*/false);
  if (!walked) {
    if (walked.error().escaped) return Fail(leadsOutside(root_));
    return Fail(PathError("open", shown(walked.error().where), walked.error().err));
  }
  // Callers act on a name within the folder, and a path that ends at the root or in ".." has none.
  if (walked->second.empty()) return Fail(PathError("open", shown(rel), EISDIR));
  return std::move(*walked);
}

Result<std::optional<struct stat>> Beneath::Look(const std::string& rel) const {
  auto walked = walk(fd_.get(), realRoot_, rel, /*followLast=*/false, /*createAll=*/false);
  if (!walked) {
    if (walked.error().escaped) return Fail(leadsOutside(root_));
    // With "a" a plain file nothing can exist at "a/b", so ENOTDIR also means absent and not
    // failed.
    if (walked.error().err == ENOENT || walked.error().err == ENOTDIR) return std::optional<struct stat>();
    return Fail(PathError("open", shown(walked.error().where), walked.error().err));
  }
  struct stat st{};
  const char* name = walked->second.empty() ? "." : walked->second.c_str();
  if (::fstatat(walked->first.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<struct stat>();
    return Fail(PathError("lstat", shown(rel), errno));
  }
  return std::optional<struct stat>(st);
}

Result<std::string> Beneath::ReadFile(const std::string& rel, size_t maxBytes) const {
  ORVO_ASSIGN_OR_RETURN(auto parent, parentOf(rel, /*followLast=*/false));
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, and O_NOCTTY keeps a terminal
  // from becoming the controlling one. A link at the last element gives ELOOP.
  UniqueFd fd(::openat(parent.first.get(), parent.second.c_str(),
                       O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) return Failf("read {}: not a regular file", shown(rel));
    return Fail(PathError("open", shown(rel), errno));
  }
  std::string data;
  ORVO_TRY(ReadOpenRegularFile(fd.get(), shown(rel), maxBytes, data));
  return data;
}

Status Beneath::MakeDirectories(const std::string& rel) const {
  // Directories that exist already are no error. After a failure, those made earlier in the walk
  // stay.
  auto walked = walk(fd_.get(), realRoot_, rel, /*followLast=*/false, /*createAll=*/true);
  if (!walked) {
    if (walked.error().escaped) return Fail(leadsOutside(root_));
    return Fail(PathError("mkdir", shown(walked.error().where), walked.error().err));
  }
  return Ok();
}

Status Beneath::WriteFileAtomically(const std::string& rel, std::string_view content, mode_t newFileMode,
                                    bool followLast) const {
  // WriteFileAtomicallyAt replaces a link at the name it gets, so a link to be followed has to be
  // walked through first. If "a" points to "d/f", followLast writes "d/f"; without it "a" itself
  // becomes a file.
  ORVO_ASSIGN_OR_RETURN(auto parent, parentOf(rel, followLast));
  return WriteFileAtomicallyAt(parent.first.get(), parent.second, content, newFileMode, shown(rel));
}

Result<bool> Beneath::WriteFileIfChanged(const std::string& rel, std::string_view content, mode_t newFileMode,
                                         bool followLast) const {
  ORVO_ASSIGN_OR_RETURN(auto parent, parentOf(rel, followLast));
  return WriteFileIfChangedAt(parent.first.get(), parent.second, content, newFileMode, shown(rel));
}

Status Beneath::SetMode(const std::string& rel, mode_t mode) const {
  ORVO_ASSIGN_OR_RETURN(auto parent, parentOf(rel, /*followLast=*/false));
  // fchmod does not accept an O_PATH descriptor, so the file is opened for reading and must be
  // readable.
  UniqueFd fd(
      ::openat(parent.first.get(), parent.second.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0 || ::fchmod(fd.get(), mode) != 0) return Fail(PathError("chmod", shown(rel), errno));
  return Ok();
}

Status Beneath::RemoveFile(const std::string& rel) const {
  // Calls walk and not parentOf, because the errno is needed: a folder missing on the way means
  // the file is gone already, which counts as success.
  auto walked = walk(fd_.get(), realRoot_, rel, /*followLast=*/false, /*createAll=*/false);
  if (!walked) {
    if (walked.error().escaped) return Fail(leadsOutside(root_));
    if (walked.error().err == ENOENT) return Ok();
    return Fail(PathError("remove", shown(walked.error().where), walked.error().err));
  }
  if (walked->second.empty()) return Fail(PathError("remove", shown(rel), EISDIR));
  if (::unlinkat(walked->first.get(), walked->second.c_str(), 0) != 0 && errno != ENOENT) {
    return Fail(PathError("remove", shown(rel), errno));
  }
  return Ok();
}

Status Beneath::RemoveTree(const std::string& rel) const {
  auto walked = walk(fd_.get(), realRoot_, rel, /*followLast=*/false, /*createAll=*/false);
  if (!walked) {
    if (walked.error().escaped) return Fail(leadsOutside(root_));
    if (walked.error().err == ENOENT) return Ok();
    return Fail(PathError("unlinkat", shown(walked.error().where), walked.error().err));
  }
  // Refused before anything is removed, so "" or "a/.." never empties the root.
  if (walked->second.empty()) return Fail(PathError("unlinkat", shown(rel), EBUSY));
  if (int err = removeTreeAt(walked->first.get(), walked->second); err != 0) {
    return Fail(PathError("unlinkat", shown(rel), err));
  }
  return Ok();
}

Result<bool> Beneath::RemoveEmptyDirectory(const std::string& rel) const {
  ORVO_ASSIGN_OR_RETURN(auto parent, parentOf(rel, /*followLast=*/false));
  if (::unlinkat(parent.first.get(), parent.second.c_str(), AT_REMOVEDIR) == 0) return true;
  // POSIX allows either errno for a directory that is not empty. That is an answer, while a
  // missing directory is an error here, unlike in RemoveTree.
  if (errno == ENOTEMPTY || errno == EEXIST) return false;
  return Fail(PathError("rmdir", shown(rel), errno));
}

Status Beneath::CreateSymlink(const std::string& target, const std::string& rel) const {
  ORVO_ASSIGN_OR_RETURN(auto parent, parentOf(rel, /*followLast=*/false));
  // `target` is stored as given; where it leads is judged when a later walk meets the link. An
  // existing entry is not replaced but fails with EEXIST.
  if (::symlinkat(target.c_str(), parent.first.get(), parent.second.c_str()) != 0) {
    return Fail(PathError("symlink", target + " " + shown(rel), errno));
  }
  return Ok();
}

}  // namespace orvo::base
