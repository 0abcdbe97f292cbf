#include "patch/batched/tree_diff.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/fs.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/batched/footprint.h"
#include "patch/batched/git_batch.h"

namespace orvo::patch {

namespace {

// Bytes that make a pathspec a pattern, and the ones git might print or
// take otherwise than we read them.
bool plainByte(unsigned char c) {
  return c >= 0x20 && c < 0x7f && c != '*' && c != '?' && c != '[' && c != '\\';
}

bool isGitDir(std::string_view component) {
  return component.size() == 4 && base::ToLower(component) == ".git";
}

// Calls `each` with every component of `path` ("a/b" gives "a", "b").
template <class Fn>
void forEachComponent(std::string_view path, Fn each) {
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    each(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return;
    start = slash + 1;
  }
}

}  // namespace

Status TreeDiff::Load() {
  whole_ = true;
  covered_.clear();
  return load({});
}

Status TreeDiff::Load(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  size_t bytes = 0;
  for (const std::string& key : keys) bytes += key.size() + 1;
  // git compares every listed path with every file of the index: past a
  // few dozen paths, listing the whole tree costs less.
  if (keys.empty() || keys.size() > kMaxPathsListed || bytes > kMaxCommandBytes ||
      std::binary_search(keys.begin(), keys.end(), ".")) {
    return Load();
  }
  whole_ = false;
  covered_ = std::move(keys);
  ORVO_TRY(load(covered_));
  // git refuses some paths it would answer one by one (one beyond a
  // symbolic link, say): the whole tree it lists.
  if (!usable_) return Load();
  return Ok();
}

bool TreeDiff::Covers(const std::string& key) const {
  return whole_ || std::binary_search(covered_.begin(), covered_.end(), key);
}

Status TreeDiff::load(const std::vector<std::string>& pathspecs) {
  // Pinned as for git's other listings that get printed: the names come
  // out as git quotes them for a reader, whatever the user's settings;
  // the keys are literal paths.
  std::vector<std::string> args = {"diff", "--name-status", "--no-renames"};
  if (!pathspecs.empty()) {
    args.emplace_back("--");
    args.insert(args.end(), pathspecs.begin(), pathspecs.end());
  }
  ORVO_ASSIGN_OR_RETURN(auto run,
                        git::Run(args, dir::SrcDir(), git::Streams::kCapture, git::Pinned::kFormat));
  loaded_ = true;
  usable_ = run.Success();
  listed_.clear();
  changed_.clear();
  std::string_view rest = run.out;
  for (std::string_view line; usable_ && base::NextLine(rest, line);) {
    // "<status>\t<name>", the name in C quotes when git finds it unusual.
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      usable_ = false;
      break;
    }
    std::string_view printed = line.substr(tab + 1);
    std::string name(printed);
    if (!printed.empty() && printed.front() == '"' && !UnquoteName(printed, name)) {
      usable_ = false;
      break;
    }
    listed_.push_back(std::move(name));
    if (std::string_view status = line.substr(0, tab); status == "M" || status == "D") {
      changed_.append(printed);
      changed_ += '\n';
    }
  }
  std::sort(listed_.begin(), listed_.end());
  return Ok();
}

std::optional<std::string> TreeDiff::ChangedOutput() const {
  if (!usable_ || !whole_) return std::nullopt;
  return changed_;
}

std::optional<std::string> TreeDiff::KeyOf(const std::string& targetPath) {
  // Case-insensitive pathspecs match more than the listing says.
  if (std::getenv("GIT_ICASE_PATHSPECS") != nullptr) return std::nullopt;
  const std::string& src = dir::SrcDir();
  if (targetPath == src) return ".";
  if (!base::StartsWith(targetPath, src) || targetPath.size() <= src.size() + 1 ||
      targetPath[src.size()] != '/') {
    return std::nullopt;
  }
  std::string key = targetPath.substr(src.size() + 1);
  if (!std::all_of(key.begin(), key.end(), [](char c) { return plainByte(c); })) {
    return std::nullopt;
  }
  bool plain = true;
  forEachComponent(key, [&plain](std::string_view component) {
    if (component.empty() || component == "." || component == ".." || isGitDir(component)) plain = false;
  });
  if (!plain) return std::nullopt;
  return key;
}

bool TreeDiff::ReachedThroughLink(const std::string& targetPath,
                                  std::unordered_map<std::string, bool>* seen) {
  auto key = KeyOf(targetPath);
  if (!key || *key == ".") return false;
  std::string path = dir::SrcDir();
  path.reserve(path.size() + 1 + key->size());
  // Each directory on the way, not the target itself.
  for (size_t slash = key->find('/'); slash != std::string::npos; slash = key->find('/', slash + 1)) {
    path.resize(dir::SrcDir().size());
    path += '/';
    path.append(*key, 0, slash);
    if (seen) {
      if (auto known = seen->find(path); known != seen->end()) {
        if (known->second) return true;
        continue;
      }
    }
    base::Entry entry = base::LookAt(path);
    if (!entry.there) return false;
    bool link = entry.link;
    if (seen) seen->emplace(path, link);
    if (link) return true;
  }
  return false;
}

std::optional<bool> TreeDiff::Differs(const std::string& targetPath, std::optional<bool> exists) const {
  if (!usable_) return std::nullopt;
  auto key = KeyOf(targetPath);
  if (!key || !Covers(*key)) return std::nullopt;
  // git takes an argument that names nothing on disk for a mistyped
  // revision and fails; so does any other trouble looking at it.
  if (!exists) exists = base::LookAt(targetPath).there;
  if (!*exists) return true;
  if (*key == ".") return !listed_.empty();
  if (std::binary_search(listed_.begin(), listed_.end(), *key)) return true;
  std::string below = *key + "/";
  auto it = std::lower_bound(listed_.begin(), listed_.end(), below);
  return it != listed_.end() && base::StartsWith(*it, below);
}

}  // namespace orvo::patch
