/*
 * Covers finding the workspace by walking up from a folder, building paths from it, locating
 * depot_tools and copying files. The path functions read directories held in shared state, which
 * InitWorkspace fills from the working directory and SetDirectoriesForTesting sets directly; one
 * of the two has to run before them. Environment and working directory belong to the whole
 * process, so scoped guards change them. Marker files can be empty, because their existence is
 * what counts.
 */
#include "dir/dir.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "base/strings.h"
#include "support/scoped.h"
#include "support/temp_dir.h"

namespace orvo::dir {
namespace {

using testing::MakeDirs;
using testing::ReadFile;
using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFile;

// Entries ending in "/" are directories, the rest empty files.
void MakeTree(const TempDir& tmp, const std::vector<std::string>& entries) {
  // Parent folders need no entry of their own: "root/src/BUILD.gn" is enough to create root/src.
  for (const std::string& entry : entries) {
    if (entry.ends_with("/")) {
      MakeDirs(tmp.Path(entry));
    } else {
      WriteFile(tmp.Path(entry), "");
    }
  }
}

TEST(FindChromiumDirectoriesTest, WalksUpToTheInnermostCheckout) {
  const std::vector<std::string> checkout = {
      "root/.gclient",     "root/src/BUILD.gn",       "root/src/chrome/browser/ui/",
      "root/src/content/", "root/src/orvo/orvo.yaml", "root/src/orvo/patches/linux/",
  };
  struct Case {
    std::string name;
    std::vector<std::string> tree;
    std::string start;
    std::string root;  // "" when the walk falls back to the start directory
  };
  // The walk climbs from the start and stops at the first folder that qualifies, so a/src/x wins
  // over a. Rows with an empty root climb past the temporary directory as well, so they rely on no
  // checkout markers lying in the folders above it.
  const std::vector<Case> cases = {
      {"checkout root", checkout, "root", "root"},
      {"source directory", checkout, "root/src", "root"},
      {"deep in the source", checkout, "root/src/chrome/browser/ui", "root"},
      {"inside the tool directory", checkout, "root/src/orvo/patches/linux", "root"},
      {"fresh empty tool directory", {"w/src/chrome/", "w/src/content/", "w/src/orvo/"}, "w/src/orvo", "w"},
      {"tool directory found by its own markers", {"t/src/orvo/patches/x/"}, "t/src/orvo/patches/x", "t"},
      {"tool directory marker may be a file", {"t/src/orvo/branding"}, "t/src/orvo", "t"},
      {"one marker makes no source directory, but a root",
       {"p/src/BUILD.gn", "p/src/tools/"},
       "p/src/tools",
       "p"},
      {"nested checkout, innermost wins",
       {"a/src/chrome/", "a/src/content/", "a/src/x/src/chrome/deep/", "a/src/x/src/content/"},
       "a/src/x/src/chrome/deep",
       "a/src/x"},
      {"project inside the tree with src/BUILD.gn",
       {"a/src/chrome/", "a/src/content/", "a/src/third_party/proj/src/BUILD.gn",
        "a/src/third_party/proj/tools/"},
       "a/src/third_party/proj/tools",
       "a/src/third_party/proj"},
      {"names compare exactly",
       {"w/Src/chrome/", "w/Src/content/", "w/Src/ORVO/orvo.yaml"},
       "w/Src/ORVO",
       ""},
      {"outside any checkout", {"x/y/"}, "x/y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    MakeTree(tmp, c.tree);
    Directories got = FindChromiumDirectories(tmp.Path(c.start));
    // In the fallback the start folder itself becomes the root, and src and src/orvo are derived
    // from it even though they do not exist.
    std::string root = tmp.Path(c.root.empty() ? c.start : c.root);
    EXPECT_EQ(got.projectRoot, root);
    EXPECT_EQ(got.srcDir, root + "/src");
    EXPECT_EQ(got.orvoDir, root + "/src/orvo");
  }
}

TEST(FindChromiumDirectoriesTest, DanglingMarkersDoNotCount) {
  TempDir tmp;
  MakeTree(tmp, {"w/src/chrome/"});
  // The link is there but its target is not. Markers are tested through the link, so content
  // counts as absent although the folder lists that name.
  ASSERT_EQ(symlink("nowhere", tmp.Path("w/src/content").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tmp.Path("w/src/BUILD.gn").c_str()), 0);
  MakeDirs(tmp.Path("w/src/chrome/x"));
  // src holds one marker that exists: not a source directory, but w is
  // a root through src/chrome.
  Directories got = FindChromiumDirectories(tmp.Path("w/src/chrome/x"));
  EXPECT_EQ(got.projectRoot, tmp.Path("w"));
  EXPECT_FALSE(PathExists(tmp.Path("w/src/content")));
  EXPECT_TRUE(PathExists(tmp.Path("w/src/chrome")));
}

TEST(FindChromiumDirectoriesTest, FileSystemRootFallsBackCleanly) {
  if (PathExists("/src")) GTEST_SKIP() << "this machine has a /src";
  Directories got = FindChromiumDirectories("/");
  EXPECT_EQ(got.projectRoot, "/");
  // Joining to the root must not double the slash, which would give "//src".
  EXPECT_EQ(got.srcDir, "/src");
  EXPECT_EQ(got.orvoDir, "/src/orvo");
}

TEST(WorkspacePathsTest, BuiltFromSrcDir) {
  // The third directory lies outside src to show that GetOrvoPath ignores it: the result is
  // /w/src/orvo, not /elsewhere.
  SetDirectoriesForTesting({"/w", "/w/src", "/elsewhere"});
  EXPECT_EQ(GetSrcPath(), "/w/src");
  EXPECT_EQ(GetSrcPath("out", "Release/", "./args.gn"), "/w/src/out/Release/args.gn");
  EXPECT_EQ(GetOrvoPath("patches", "linux"), "/w/src/orvo/patches/linux");
  EXPECT_EQ(GetOrvoConfigPath(), "/w/src/orvo/orvo.yaml");
}

TEST(WorkspacePathsTest, InitWorkspaceUsesTheWorkingDirectory) {
  TempDir tmp;
  MakeTree(tmp, {"r/src/chrome/", "r/src/content/x/"});
  ScopedChdir in(tmp.Path("r/src/content/x"));
  // Changing the directory does not update PWD, so an inherited value would still name the old
  // folder. Without it the working directory has to come from the system.
  ScopedEnv pwd("PWD", std::nullopt);
  ASSERT_TRUE(InitWorkspace());
  EXPECT_EQ(ProjectRoot(), tmp.Path("r"));
  EXPECT_EQ(SrcDir(), tmp.Path("r/src"));
  EXPECT_EQ(OrvoDir(), tmp.Path("r/src/orvo"));
}

TEST(GetDepotToolsPathTest, FirstQualifyingLocationWins) {
  struct Case {
    std::string name;
    std::vector<std::string> tree;
    std::string path;       // PATH, entries relative to the temp dir
    std::string depot_env;  // DEPOT_TOOLS_PATH, relative to the temp dir
    std::string want;
  };
  const std::string priv = "w/src/orvo/third_party/depot_tools";
  const std::string tree = "w/src/third_party/depot_tools";
  // A location qualifies only if it holds both gn and gclient. The private copy is tried first,
  // then the tree copy, PATH from left to right, and DEPOT_TOOLS_PATH. If none qualifies the
  // private path is returned even though nothing is there, so a result is no proof that the tools
  // exist.
  const std::vector<Case> cases = {
      {"private copy",
       {priv + "/gn", priv + "/gclient", tree + "/gn", tree + "/gclient", "p/gn", "p/gclient"},
       "p",
       "",
       priv},
      {"tree copy", {tree + "/gn", tree + "/gclient", "p/gn", "p/gclient"}, "p", "", tree},
      {"PATH before DEPOT_TOOLS_PATH",
       {"p1/", "p2/gn", "p2/gclient", "p3/gn", "p3/gclient", "d/gn", "d/gclient"},
       "p1:p2:p3",
       "d",
       "p2"},
      {"DEPOT_TOOLS_PATH", {"p1/", "d/gn", "d/gclient"}, "p1", "d", "d"},
      {"gn may be a directory", {"d/gn/", "d/gclient"}, "", "d", "d"},
      {"nothing qualifies", {"p1/", "d/"}, "p1", "d", priv},
      // A system directory with Debian's gn is no depot_tools.
      {"gn without gclient is skipped",
       {priv + "/gn", "usr/bin/gn", "d/gn", "d/gclient"},
       "usr/bin",
       "d",
       "d"},
      {"gclient without gn is skipped", {priv + "/gclient", "p/gn", "p/gclient"}, "p", "", "p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    MakeTree(tmp, c.tree);
    SetDirectoriesForTesting({tmp.Path("w"), tmp.Path("w/src"), tmp.Path("w/src/orvo")});
    std::string path;
    for (const std::string& entry : base::Split(c.path, ':')) {
      if (!path.empty()) path += ":";
      // Each case has its own temporary directory, so the table holds relative entries and the
      // full PATH is put together here.
      path += tmp.Path(entry);
    }
    // An empty table field stands for an unset variable, not for one set to an empty text.
    ScopedEnv path_env("PATH", c.path.empty() ? std::optional<std::string>() : path);
    ScopedEnv depot_env("DEPOT_TOOLS_PATH",
                        c.depot_env.empty() ? std::optional<std::string>() : tmp.Path(c.depot_env));
    EXPECT_EQ(GetDepotToolsPath(), tmp.Path(c.want));
  }
}

TEST(GetDepotToolsPathTest, PathEntriesComeBackAsWritten) {
  TempDir tmp;
  MakeTree(tmp, {"p/gn", "p/gclient"});
  SetDirectoriesForTesting({tmp.Path("w"), tmp.Path("w/src"), tmp.Path("w/src/orvo")});
  // The double slash and the "/./" have to survive: the entry is returned as it was written, not
  // cleaned, and the empty entries ahead of it are skipped.
  std::string written = tmp.path() + "//p/./";
  ScopedEnv path_env("PATH", "::" + written);
  EXPECT_EQ(GetDepotToolsPath(), written);

  // An empty entry would mean the working directory: never trusted.
  ScopedChdir in(tmp.Path("p"));
  // The working directory now holds both tools, so treating the empty entry as "." would find them
  // there. The private path as the result shows that the entry was passed over.
  ScopedEnv empty_entry("PATH", ":/nonexistent");
  EXPECT_EQ(GetDepotToolsPath(), tmp.Path("w/src/orvo/third_party/depot_tools"));
}

TEST(NormalizeFilePathToSrcTest, RelativeToSrc) {
  TempDir tmp;
  MakeTree(tmp, {"w/src/chrome/app/", "w/other/"});
  SetDirectoriesForTesting({tmp.Path("w"), tmp.Path("w/src"), tmp.Path("w/src/orvo")});
  ScopedChdir in(tmp.Path("w/src"));
  ScopedEnv pwd("PWD", std::nullopt);

  // Relative input is read from the working directory, here src, and cleaned before it is judged:
  // "../src/chrome/a.cc" leaves src, comes back and is accepted. The source directory itself
  // becomes ".".
  const std::pair<std::string, std::string> ok[] = {
      {"chrome/app/chrome_exe.cc", "chrome/app/chrome_exe.cc"},
      {"./chrome//app/../app/x.cc", "chrome/app/x.cc"},
      {"../src/chrome/a.cc", "chrome/a.cc"},
      {tmp.Path("w/src/chrome/b.cc"), "chrome/b.cc"},
      {tmp.Path("w/src"), "."},
      {"chrome/..x", "chrome/..x"},
  };
  // The loop's own in hides the guard of that name, which lives on to the end of the test and
  // keeps the working directory in place.
  for (const auto& [in, want] : ok) {
    auto got = NormalizeFilePathToSrc(in);
    ASSERT_TRUE(got) << in << ": " << got.error().message();
    EXPECT_EQ(*got, want) << in;
  }
  const std::string outside[] = {"../other/x.cc", "/etc/passwd", tmp.Path("w/src/..hidden"),
                                 "..x/y",         "...x",        ".."};
  for (const std::string& in : outside) {
    auto got = NormalizeFilePathToSrc(in);
    ASSERT_FALSE(got) << in;
    EXPECT_EQ(got.error().message(), "file " + in + " is outside src directory");
  }
}

TEST(CopyFileTest, BytesAndPermissionBits) {
  TempDir tmp;
  // This umask strips write permission for group and others from a mode given at creation, so
  // 01777 would end up as 01755. A copy that matches must set the bits itself.
  umask(022);
  for (unsigned mode : {0600u, 0755u, 0640u, 04755u, 02755u, 01777u}) {
    SCOPED_TRACE(mode);
    // The explicit length keeps the zero byte; without it the string would end after "a".
    WriteFile(tmp.Path("from"), std::string("a\0b", 3) + std::string(100000, 'x'), 0644);
    ASSERT_EQ(chmod(tmp.Path("from").c_str(), mode), 0);
    // The old destination is longer, 300000 bytes against 100003, so a copy that did not cut it
    // off would leave a tail of y.
    WriteFile(tmp.Path("to"), std::string(300000, 'y'), 0600);
    ASSERT_TRUE(CopyFile(tmp.Path("from"), tmp.Path("to")));
    EXPECT_EQ(ReadFile(tmp.Path("to")), ReadFile(tmp.Path("from")));
    struct stat st;
    ASSERT_EQ(stat(tmp.Path("to").c_str(), &st), 0);
    // The mask drops the file type but keeps setuid, setgid and sticky along with the nine
    // permission bits.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  // A new destination is created, empty source included.
  WriteFile(tmp.Path("empty"), "", 0644);
  ASSERT_TRUE(CopyFile(tmp.Path("empty"), tmp.Path("new")));
  EXPECT_EQ(ReadFile(tmp.Path("new")), "");
}

TEST(CopyFileTest, BadInputLeavesTheDestinationAlone) {
  TempDir tmp;
  WriteFile(tmp.Path("keep"), "precious", 0644);
  MakeDirs(tmp.Path("adir"));
  ASSERT_EQ(symlink(tmp.Path("keep").c_str(), tmp.Path("alias").c_str()), 0);
  struct Case {
    std::string source, destination, error;  // error "" means success
  };
  // Copying a file onto itself, by name or through the link, has to succeed without truncating it
  // first, since that would empty the source. A directory as source opens but fails at the read,
  // and by then the destination must not have been touched either.
  const Case cases[] = {
      {tmp.Path("missing"), tmp.Path("keep"), "open " + tmp.Path("missing") + ": no such file or directory"},
      {tmp.Path("adir"), tmp.Path("keep"), "read " + tmp.Path("adir") + ": is a directory"},
      {tmp.Path("keep"), tmp.Path("keep"), ""},
      {tmp.Path("alias"), tmp.Path("keep"), ""},
      {tmp.Path("keep"), tmp.Path("nodir/x"), "open " + tmp.Path("nodir/x") + ": no such file or directory"},
      {tmp.Path("keep"), tmp.Path("adir"), "open " + tmp.Path("adir") + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.destination);
    Status status = CopyFile(c.source, c.destination);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << status.error().message();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(), c.error);
    }
    EXPECT_EQ(ReadFile(tmp.Path("keep")), "precious");
  }
  // The failed copy must not have created the missing parent folder.
  EXPECT_FALSE(PathExists(tmp.Path("nodir")));
}

}  // namespace
}  // namespace orvo::dir
