/*
 * Records a directory tree as a sorted map from relative path to a description, and compares two
 * such maps. SnapshotTree has Walk visit the root, stored as ".", and then its descendants, with
 * Digest reducing a regular file to its size and a hash. TreeDifferences then needs only string
 * comparison.
 */
#include "support/tree_snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

namespace orvo::testing {

namespace fs = std::filesystem;

namespace {

// FNV-1a over the whole file: enough to tell any two contents a test makes.
std::string Digest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "unreadable";
  std::uint64_t hash = 1469598103934665603ull;
  std::uint64_t size = 0;
  char buffer[65536];
  // The last block usually comes up short, which fails read but leaves its bytes in gcount; the
  // next read gets none and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
    }
    size += static_cast<std::uint64_t>(in.gcount());
  }
  return fmt::format("{}:{:016x}", size, hash);
}

void Walk(const std::string& root, const std::string& rel, TreeSnapshot& out) {
  std::string path = rel.empty() ? root : root + "/" + rel;
  struct stat st{};
  // lstat describes a link itself, so a link to a directory is not descended into and a cycle of
  // links cannot trap the walk.
  if (::lstat(path.c_str(), &st) != 0) return;
  std::string mode = fmt::format("{:04o}", st.st_mode & 07777);
  std::string key = rel.empty() ? "." : rel;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    out[key] = "link " + fs::read_symlink(path, ec).string();
  } else if (S_ISDIR(st.st_mode)) {
    out[key] = "dir " + mode;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
      std::string name = entry.path().filename().string();
      Walk(root, rel.empty() ? name : rel + "/" + name, out);
    }
  } else if (S_ISREG(st.st_mode)) {
    out[key] = "file " + mode + " " + Digest(path);
  } else {
    out[key] = fmt::format("other {:o}", st.st_mode);
  }
}

}  // namespace

TreeSnapshot SnapshotTree(const std::string& root) {
  TreeSnapshot out;
  Walk(root, "", out);
  return out;
}

TreeSnapshot SnapshotTreeOutsideGit(const std::string& root) {
  TreeSnapshot all = SnapshotTree(root);
  std::erase_if(all, [](const auto& entry) {
    const std::string& path = entry.first;
    // The slash spares names that merely begin alike: .gitignore stays in the snapshot, .git/index
    // goes.
    return path == ".git" || path.starts_with(".git/") || path == "src/.git" || path.starts_with("src/.git/");
  });
  return all;
}

std::string TreeDifferences(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::string text;
  for (const auto& [path, what] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      text += "- " + path + "\n";
    } else if (it->second != what) {
      text += "~ " + path + ": " + what + " -> " + it->second + "\n";
    }
  }
  // The first loop cannot see paths that exist only in after, so they are collected here and
  // follow the removals and changes.
  for (const auto& [path, what] : after) {
    if (!before.contains(path)) text += "+ " + path + "\n";
  }
  return text;
}

}  // namespace orvo::testing
