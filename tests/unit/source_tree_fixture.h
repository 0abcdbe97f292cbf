#pragma once

// A real git repository standing in for the Chromium tree: <root>/src with
// <root>/src/orvo inside, fixed as the process's workspace directories.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/process.h"
#include "config/config.h"
#include "dir/dir.h"
#include "support/git_repo.h"
#include "support/scoped.h"
#include "support/temp_dir.h"

namespace orvo::testing {

class SourceTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = tmp_.Path("src");
    orvo_ = src_ + "/orvo";
    MakeDirs(orvo_);
    dir::SetDirectoriesForTesting({tmp_.path(), src_, orvo_});
    cfg_.Patches = "patches/";
    cfg_.Overrides = "overrides/";
    InitGitRepository(src_);
  }

  // Runs git in src/ and returns its stdout; a failure fails the test.
  std::string Git(std::vector<std::string> args) { return RunGit(src_, std::move(args)); }

  void Write(const std::string& rel, const std::string& content, unsigned mode = 0644) {
    WriteFile(src_ + "/" + rel, content, mode);
  }
  std::string Read(const std::string& rel) { return ReadFile(src_ + "/" + rel); }

  void CommitAll() {
    Git({"add", "-A"});
    Git({"commit", "-q", "-m", "tree"});
  }

  // Records the difference `rel` -> `changed` as a catalogue patch
  // (`platformDir` empty for every OS) and puts the file back as it was.
  // Returns the patch file's path.
  std::string MakePatch(const std::string& rel, const std::string& changed, const std::string& name,
                        const std::string& platformDir = "") {
    std::string before = Read(rel);
    Write(rel, changed);
    std::string diff = Git({"diff", rel});
    Write(rel, before);
    std::string path = orvo_ + "/patches/" + (platformDir.empty() ? "" : platformDir + "/") + name;
    WriteFile(path, diff);
    return path;
  }

  TempDir tmp_;
  std::string src_;
  std::string orvo_;
  config::Config cfg_;
};

// Twenty numbered lines, so that changes far apart do not overlap.
inline std::string NumberedLines(int changedLine = 0, const std::string& replacement = "") {
  std::string text;
  for (int i = 1; i <= 20; ++i) {
    text += i == changedLine ? replacement : "line " + std::to_string(i);
    text += "\n";
  }
  return text;
}

}  // namespace orvo::testing
