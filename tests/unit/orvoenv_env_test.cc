#include "orvoenv/env.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/strings.h"
#include "dir/dir.h"
#include "support/temp_dir.h"

namespace orvo::orvoenv {
namespace {

using orvo::testing::MakeDirs;
using orvo::testing::TempDir;
using orvo::testing::WriteFile;

TEST(FilterSystemPythonFromPathTest, DropsShadowingDirectories) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      // A typical macOS developer machine.
      {"/usr/bin:/usr/local/bin:/Users/dev/.pyenv/shims:/opt/homebrew/opt/python@3.12/libexec/bin:/bin",
       "/usr/bin:/bin"},
      // Every excluded substring, wherever it stands in the entry.
      {"/usr/local/bin:/opt/homebrew/bin:/opt/homebrew/sbin:/x", "/x"},
      {"/h/.pyenv/versions/3/bin:/h/.local/bin:/x", "/x"},
      {"/Library/Frameworks/Python.framework/Versions/3.12/bin:/x", "/x"},
      {"/System/Library/Frameworks/Python.framework/Versions/Current:/x", "/x"},
      {"/usr/bin/python3:/h/.virtualenvs/a/bin:/p/.venv/bin:/x", "/x"},
      {"/h/anaconda3/bin:/h/miniconda3/bin:/opt/miniconda-latest/condabin:/h/.conda/envs:/x", "/x"},
      // /usr/bin/python is not a substring of /usr/bin.
      {"/usr/bin", "/usr/bin"},
      // Substrings compare with case; only the python rule ignores it.
      {"/USR/LOCAL/BIN:/Opt/Homebrew/Bin", "/USR/LOCAL/BIN:/Opt/Homebrew/Bin"},
      {"/Opt/Python/Scripts:/x", "/x"},
      {"/opt/PYTHON/tools:/x", "/opt/PYTHON/tools:/x"},
      {"/opt/python/binaries:/x", "/x"},  // "/bin" is a substring
      // Empty entries are entries too.
      {"", ""},
      {"/a::/b:", "/a::/b:"},
      {"/usr/local/bin", ""},
      {"/usr/local/bin:", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filterSystemPythonFromPath(c.path), c.want) << c.path;
  }
}

TEST(EnvWithDepotToolsForTest, RewritesOnlyThePathEntryInPlace) {
  const std::string depot = "/w/depot_tools";  // no python-bin there
  struct Case {
    std::vector<std::string> environ;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"HOME=/h", "PATH=/usr/bin:/usr/local/bin:/bin", "LANG=C"},
       {"HOME=/h", "PATH=/w/depot_tools:/usr/bin:/bin", "LANG=C"}},
      // An empty PATH leaves a trailing empty entry.
      {{"PATH="}, {"PATH=/w/depot_tools:"}},
      // No PATH at all: nothing is added.
      {{"HOME=/h", "LANG=C"}, {"HOME=/h", "LANG=C"}},
      {{}, {}},
      // Only the exact upper-case name counts.
      {{"PATHEXT=.x", "Path=/usr/local/bin", "MANPATH=/m"},
       {"PATHEXT=.x", "Path=/usr/local/bin", "MANPATH=/m"}},
      // Every PATH entry is replaced, all from the value the variable has.
      {{"PATH=/a", "X=1", "PATH=/b"}, {"PATH=/w/depot_tools:/a", "X=1", "PATH=/w/depot_tools:/a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnvWithDepotToolsFor(c.environ, depot), c.want) << base::ListText(c.environ);
  }
}

TEST(EnvWithDepotToolsForTest, PutsPythonBinFirstWhenPresent) {
  TempDir tmp;
  const std::string depot = tmp.Path("depot_tools");
  MakeDirs(depot + "/python-bin");
  EXPECT_EQ(EnvWithDepotToolsFor({"PATH=/usr/bin:/h/.venv/bin"}, depot),
            std::vector<std::string>{"PATH=" + depot + "/python-bin:" + depot + ":/usr/bin"});

  // Any kind of entry counts, a plain file too.
  const std::string other = tmp.Path("other");
  WriteFile(other + "/python-bin", "");
  EXPECT_EQ(EnvWithDepotToolsFor({"PATH=/bin"}, other),
            std::vector<std::string>{"PATH=" + other + "/python-bin:" + other + ":/bin"});
}

TEST(EnvWithDepotToolsTest, UsesTheWorkspaceDepotToolsAndOurPath) {
  TempDir tmp;
  dir::SetDirectoriesForTesting({tmp.path(), tmp.Path("src"), tmp.Path("src/orvo")});
  const std::string depot = tmp.Path("src/third_party/depot_tools");
  WriteFile(depot + "/gn", "#!/bin/sh\n", 0755);
  WriteFile(depot + "/gclient", "#!/bin/sh\n", 0755);

  const char* saved = std::getenv("PATH");
  std::string saved_path = saved ? saved : "";
  ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
  std::vector<std::string> env = EnvWithDepotTools();
  ::setenv("PATH", saved_path.c_str(), 1);

  int path_entries = 0;
  for (const std::string& entry : env) {
    if (base::StartsWith(entry, "PATH=")) {
      ++path_entries;
      EXPECT_EQ(entry, "PATH=" + depot + ":/usr/bin:/bin");
    }
  }
  EXPECT_EQ(path_entries, 1);
  // Our own environment is left as it was.
  EXPECT_EQ(std::string(std::getenv("PATH")), saved_path);
}

}  // namespace
}  // namespace orvo::orvoenv
