#pragma once

// Random source trees with a patch catalogue cut by real `git diff`, in
// every state a catalogue meets in the field, for comparing the batched
// patch judge with one git run per question. The same seed always builds
// the same world.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/process.h"
#include "patch/header.h"
#include "support/git_repo.h"
#include "support/temp_dir.h"
#include "support/text_shape.h"

namespace orvo::testing {

class PatchWorld {
 public:
  // `src` is a git repository with a commit identity; patches go to
  // `orvo`/patches, which git is told to ignore.
  PatchWorld(std::string src, std::string orvo) : src_(std::move(src)), orvo_(std::move(orvo)) {}

  // Adds files to the tree and commits them, cuts a catalogue from changes
  // to them (modified, new, empty, deleted and renamed files, mode and
  // binary changes), then changes the tree: upstream commits, applied
  // patches (staged or committed in some worlds), local edits. In a calm world (two seeds in three) patches
  // that would end a run early are kept to macOS, where the tests do not apply them.
  void Build(unsigned seed) {
    rng_.seed(seed);
    calm_ = seed % 3 != 0;
    std::string exclude = src_ + "/.git/info/exclude";
    WriteFile(exclude, "/" + std::filesystem::path(orvo_).filename().string() + "/\n");
    buildTree();
    int patches = 10 + pick(14);
    for (int n = 0; n < patches; ++n) makePatch(n);
    setState();
  }

 private:
  void write(const std::string& rel, const std::string& content, unsigned mode = 0644) {
    WriteFile(src_ + "/" + rel, content, mode);
  }
  std::string read(const std::string& rel) { return ReadFile(src_ + "/" + rel); }
  // Replaces the content of `rel`, keeping its permission bits.
  void rewrite(const std::string& rel, const std::string& content) {
    struct stat st{};
    unsigned mode = ::stat((src_ + "/" + rel).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    write(rel, content, mode);
  }

  // git in src/: its stdout, or nullopt when it fails.
  std::optional<std::string> tryGit(std::vector<std::string> args) { return TryGit(src_, std::move(args)); }
  std::string git(std::vector<std::string> args) {
    std::string line;
    for (const auto& a : args) line += " " + a;
    auto out = tryGit(std::move(args));
    EXPECT_TRUE(out) << "git" << line;
    return out.value_or("");
  }
  void commitAll() {
    git({"add", "-A"});
    git({"commit", "-q", "-m", "tree"});
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  std::string lines(const std::string& tag, const char* eol = "\n") {
    std::string text;
    for (int k = 1; k <= 20; ++k) text += tag + " line " + std::to_string(k) + eol;
    return text;
  }

  void buildTree() {
    static const char* kDirs[] = {"", "a/", "a/b/", "c/d/e/", "sp ace/", "gl[ob]/", "dl2/"};
    static const char* kOdd[] = {"x/star*.txt",
                                 "x/space name.txt",
                                 "x/caf\xc3\xa9.txt",
                                 "x/back\\slash.txt",
                                 "x/q?.txt",
                                 "x/br[1].txt",
                                 "HEAD",
                                 "-dash.txt"};
    int count = 8 + pick(8);
    for (int i = 0; i < count; ++i) {
      std::string rel = std::string(kDirs[pick(7)]) + "f" + std::to_string(i) + ".txt";
      write(rel, lines("f" + std::to_string(i)));
      files_.push_back(rel);
    }
    for (int i = 0; i < 3; ++i) {
      std::string rel = kOdd[pick(8)];
      if (std::find(files_.begin(), files_.end(), rel) != files_.end()) continue;
      write(rel, lines(rel));
      files_.push_back(rel);
    }
    if (chance(0.5)) {
      write("crlf/w.txt", lines("crlf", "\r\n"));
      files_.emplace_back("crlf/w.txt");
    }
    write("bin/data.bin", std::string("\x00\x01\x02 binary\n\x00", 12));
    write("tools/run.sh", lines("run"), 0755);
    files_.emplace_back("tools/run.sh");
    std::filesystem::create_directories(src_ + "/links");
    std::filesystem::create_symlink("../" + files_[0], src_ + "/links/first");
    std::filesystem::create_directory_symlink("a", src_ + "/dl");
    if (chance(0.3)) write(".gitattributes", "*.bin binary\n");
    commitAll();
  }

  // Where a patch goes: the catalogue itself or a platform directory.
  // Patches that would end a calm run early go to macOS, for which the
  // tests never apply.
  std::string placement(bool keepOff) {
    if (keepOff) return "macOS/";
    int r = pick(20);
    return r < 10 ? "" : r < 15 ? "linux/" : r < 18 ? "windows/" : "macOS/";
  }

  // Saves a patch; `rough` marks one whose judgement ends a run early
  // (a second change on a target, or no target to judge it by).
  void savePatch(const std::string& kind, int n, const std::string& text, bool rough = false) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d_", pick(100));
    rough = rough || patch::ReadPatchHeader(text).names.empty();
    std::string path =
        orvo_ + "/patches/" + placement(calm_ && rough) + prefix + kind + std::to_string(n) + ".patch";
    WriteFile(path, text);
    made_.push_back(path);
  }

  std::string changed(const std::string& rel, int line, const std::string& text) {
    std::string content = read(rel);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t nl; (nl = content.find('\n', start)) != std::string::npos; start = nl + 1) {
      parts.push_back(content.substr(start, nl + 1 - start));
    }
    if (start < content.size()) parts.push_back(content.substr(start));
    size_t at = std::min<size_t>(static_cast<size_t>(line), parts.size() - 1);
    bool crlf = parts[at].size() > 1 && parts[at][parts[at].size() - 2] == '\r';
    parts[at] = text + (crlf ? "\r\n" : "\n");
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
  }

  // Records the difference of `rel` changed as `content` and puts it back.
  std::string diffOf(const std::vector<std::pair<std::string, std::string>>& edits, bool binary = false) {
    std::vector<std::string> before;
    std::vector<std::string> args = {"diff"};
    if (binary) args.emplace_back("--binary");
    args.emplace_back("--");
    for (const auto& [rel, content] : edits) {
      before.push_back(read(rel));
      rewrite(rel, content);
      args.push_back(rel);
    }
    std::string diff = tryGit(args).value_or("");
    for (size_t k = 0; k < edits.size(); ++k) rewrite(edits[k].first, before[k]);
    return diff;
  }

  void makePatch(int n) {
    const std::string& f = files_[static_cast<size_t>(pick(static_cast<int>(files_.size())))];
    int line = pick(12);
    switch (pick(21)) {
      case 0:
      case 1: {  // a second change of a file another patch changes
        if (targets_.empty()) break;
        std::string t = targets_[static_cast<size_t>(pick(static_cast<int>(targets_.size())))];
        savePatch("again", n, diffOf({{t, changed(t, 15 + pick(4), "again " + std::to_string(n))}}), true);
        return;
      }
      case 2: {  // a line with trailing blanks
        savePatch("blank", n, diffOf({{f, changed(f, line, "blank " + std::to_string(n) + "   ")}}));
        targets_.push_back(f);
        return;
      }
      case 3: {  // a new file, sometimes in a new directory
        std::string rel =
            (chance(0.5) ? "a/" : "fresh" + std::to_string(n) + "/") + "new" + std::to_string(n) + ".txt";
        write(rel, lines("new" + std::to_string(n)));
        tryGit({"add", "-N", "--", rel});
        std::string diff = tryGit({"diff", "--", rel}).value_or("");
        tryGit({"rm", "-q", "--cached", "--", rel});
        std::filesystem::remove(src_ + "/" + rel);
        savePatch("new", n, diff);
        if (calm_ && chance(0.5)) toApply_.push_back(made_.back());
        return;
      }
      case 15: {  // an empty new file: git's header alone names it
        std::string rel = "empty" + std::to_string(n) + ".txt";
        write(rel, "");
        tryGit({"add", "-N", "--", rel});
        std::string diff = tryGit({"diff", "--", rel}).value_or("");
        tryGit({"rm", "-q", "--cached", "--", rel});
        std::filesystem::remove(src_ + "/" + rel);
        savePatch("void", n, diff);
        return;
      }
      case 4: {  // a deleted file
        std::string before = read(f);
        struct stat st{};
        ::stat((src_ + "/" + f).c_str(), &st);
        std::filesystem::remove(src_ + "/" + f);
        std::string diff = tryGit({"diff", "--", f}).value_or("");
        write(f, before, st.st_mode & 07777);
        savePatch("gone", n, diff);
        return;
      }
      case 5: {  // a rename
        std::string to = f + ".moved" + std::to_string(n);
        if (!tryGit({"mv", "--", f, to})) return;
        std::string diff = tryGit({"diff", "--cached", "-M"}).value_or("");
        tryGit({"reset", "-q", "--hard"});
        tryGit({"clean", "-fdq"});
        savePatch("moved", n, diff);
        return;
      }
      case 6: {  // the executable bit alone
        ::chmod((src_ + "/" + f).c_str(), 0755);
        std::string diff = tryGit({"diff", "--", f}).value_or("");
        ::chmod((src_ + "/" + f).c_str(), f == "tools/run.sh" ? 0755 : 0644);
        if (f == "tools/run.sh") return;
        savePatch("mode", n, diff);
        return;
      }
      case 7: {  // binary, with and without the data git needs to apply it
        std::string bytes = std::string("\x00\x07 changed ", 11) + std::to_string(n);
        savePatch("bin", n, diffOf({{"bin/data.bin", bytes}}, chance(0.7)));
        return;
      }
      case 8: {  // a symbolic link pointing elsewhere
        std::filesystem::remove(src_ + "/links/first");
        std::filesystem::create_symlink("../" + files_.back(), src_ + "/links/first");
        std::string diff = tryGit({"diff", "--", "links/first"}).value_or("");
        std::filesystem::remove(src_ + "/links/first");
        std::filesystem::create_symlink("../" + files_[0], src_ + "/links/first");
        savePatch("link", n, diff);
        return;
      }
      case 9: {  // two files in one patch
        const std::string& g = files_[static_cast<size_t>(pick(static_cast<int>(files_.size())))];
        if (g == f) break;
        savePatch("two", n,
                  diffOf({{f, changed(f, line, "two " + std::to_string(n))},
                          {g, changed(g, 13, "two " + std::to_string(n))}}));
        return;
      }
      case 10: savePatch("empty", n, ""); return;
      case 11:
        savePatch("junk", n, chance(0.5) ? "not a patch at all\n" : "--- a/x\n+++ b/x\n@@ garbage\n");
        return;
      case 12:
      case 13: {  // the same change again under another name
        if (made_.empty()) break;
        std::string text = ReadFile(made_[static_cast<size_t>(pick(static_cast<int>(made_.size())))]);
        savePatch("dup", n, text);
        return;
      }
      case 14: {  // .gitattributes, which changes how git reads other files
        std::string now = std::filesystem::exists(src_ + "/.gitattributes") ? read(".gitattributes") : "";
        if (now.empty()) break;
        savePatch("attr", n, diffOf({{".gitattributes", now + "*.txt -diff\n"}}));
        return;
      }
      default: break;
    }
    savePatch("mod", n, diffOf({{f, changed(f, line, "orvo " + std::to_string(n))}}));
    targets_.push_back(f);
  }

  void setState() {
    auto some = [&](double p) {
      std::vector<std::string> out;
      for (const auto& m : made_) {
        if (chance(p)) out.push_back(m);
      }
      return out;
    };
    // Upstream took some patches and changed lines under others.
    for (const auto& m : some(0.1)) tryGit({"apply", m});
    for (const auto& f : files_) {
      bool there = std::filesystem::is_regular_file(src_ + "/" + f);
      if (chance(0.15) && there) rewrite(f, changed(f, pick(12), "upstream " + f));
    }
    git({"add", "-A"});
    tryGit({"commit", "-q", "-m", "upstream"});
    // Applied already, by hand or by an earlier run.
    std::vector<std::string> apply = some(0.25);
    apply.insert(apply.end(), toApply_.begin(), toApply_.end());
    for (const auto& m : apply) tryGit({"apply", m});
    // The fork's work, staged or committed as it is.
    if (int r = pick(4); r == 1) {
      git({"add", "-A"});
    } else if (r == 2) {
      git({"add", "-A"});
      tryGit({"commit", "-q", "-m", "fork"});
    }
    // Local work: edits, staged edits, deletions, untracked files, stat noise.
    for (const auto& f : files_) {
      if (!std::filesystem::is_regular_file(src_ + "/" + f)) continue;
      int r = pick(40);
      if (r == 0) {
        rewrite(f, calm_ ? "rewritten\n" : changed(f, pick(20), "local edit"));
      } else if (r == 1) {
        rewrite(f, changed(f, pick(20), "staged edit"));
        tryGit({"add", "--", f});
      } else if (r == 2 && !calm_) {
        std::filesystem::remove(src_ + "/" + f);
      } else if (r == 3) {
        ::utimes((src_ + "/" + f).c_str(), nullptr);
      }
    }
    if (chance(0.5)) write("untracked/u.txt", "u\n");
  }

  std::string src_, orvo_;
  std::mt19937 rng_;
  bool calm_ = true;
  std::vector<std::string> files_;    // tracked text files
  std::vector<std::string> targets_;  // files some patch changes
  std::vector<std::string> made_;     // patch files
  std::vector<std::string> toApply_;  // patches the state must carry
};

// What a run printed: stdout and stderr as they interleaved, with the
// dates of diagnostic lines blanked.
struct Captured {
  Status status;
  std::string output;
};

// Runs `fn` with stdout and stderr (ours and every child's) going to the
// file `scratch`, as to one terminal. stdout is line-buffered, as the
// binary makes it.
inline Captured CaptureOutput(const std::function<Status()>& fn, const std::string& scratch) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  int savedOut = ::dup(1), savedErr = ::dup(2);
  int fd = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  Captured captured;
  captured.status = fn();
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  ::close(fd);
  captured.output = BlankDates(ReadFile(scratch));
  return captured;
}

inline std::string Describe(const Status& status) {
  return status ? "ok" : "error: " + status.error().message();
}

// Everything in `dir` but .git: each entry's path, type, permission bits
// and content (a link's target).
inline std::string TreeState(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = it->path().string().substr(dir.size() + 1);
    if (rel == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st{};
    ::lstat(it->path().c_str(), &st);
    std::string line = rel + " " + std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
      line += fs::read_symlink(it->path()).string();
    } else if (S_ISREG(st.st_mode)) {
      line += ReadFile(it->path().string());
    }
    entries.push_back(line);
  }
  std::sort(entries.begin(), entries.end());
  std::string state;
  for (const auto& e : entries) state += e + "\n--\n";
  return state;
}

// Makes `to` a copy of `from`, replacing whatever was there.
inline void CopyTree(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::remove_all(to, ec);
  std::filesystem::copy(
      from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
  EXPECT_FALSE(ec) << "copy " << from << " to " << to << ": " << ec.message();
}

}  // namespace orvo::testing
