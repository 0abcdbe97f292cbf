// `orvo patch create`: one changed file into one catalogue patch.

#include <algorithm>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/pipeline_fixture.h"

namespace orvo::testing {
namespace {

// Tests start from two committed files without changes and no patches of their own making. They
// edit a file, run the command and compare the patch with what git itself prints for the same
// file.
class PatchCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.Write("chrome/browser/ui/foo.cc", Lines());
    ws_.Write("base/bar.cc", Lines());
    // The commit gives HEAD the text against which each later edit is measured; without it there
    // would be nothing to diff the files against.
    ws_.CommitAll();
  }

  // What a patch of `file` holds: its whole difference from the commit.
  std::string Diff(const std::string& file) const {
    // HEAD takes in staged and unstaged changes alike, --full-index writes whole blob ids so the
    // text does not depend on an abbreviation length, and "--" keeps the name from being read as a
    // revision.
    return ws_.Git({"diff", "--full-index", "HEAD", "--", file});
  }

  // Builds paths as the command prints them: Patches("linux/x.patch") ends in
  // /patches/linux/x.patch, and no argument gives the directory itself.
  std::string Patches(const std::string& rel = "") const {
    return ws_.orvo() + "/patches" + (rel.empty() ? "" : "/" + rel);
  }

  // GoogleTest constructs the fixture anew for each test, so no test sees another's files or
  // patches.
  Workspace ws_;
};

TEST_F(PatchCreateTest, RelativePathFromAnyDirectoryOfTheWorkspace) {
  ws_.Write("chrome/browser/ui/foo.cc", Lines(4, "orvo foo"));
  // ui/foo.cc is resolved from src/chrome/browser to chrome/browser/ui/foo.cc, and its slashes
  // become underscores in the patch name: chrome_browser_ui_foo.cc.patch.
  auto run = ws_.RunIn("src/chrome/browser", {"patch", "create", "ui/foo.cc"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "📝 Creating patch for: ui/foo.cc\n"
            "🔍 Normalized path: chrome/browser/ui/foo.cc\n"
            "✅ Created patch: " +
                Patches("chrome_browser_ui_foo.cc.patch") +
                "\n"
                "   Original file: chrome/browser/ui/foo.cc\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ws_.Read("orvo/patches/chrome_browser_ui_foo.cc.patch"), Diff("chrome/browser/ui/foo.cc"));
  // The patch must end up readable for others, whatever way it was written to disk.
  EXPECT_EQ(Shell("stat -c %a " + Patches("chrome_browser_ui_foo.cc.patch")), "644\n");

  // The patch is the tree's state: applying the catalogue finds it applied.
  auto apply = ws_.Run({"patch", "apply"});
  EXPECT_EQ(apply.out, "  🩹 chrome/browser/ui/foo.cc\n    Patch already applied\n  ✅ Applied 0 patches\n");
}

// The winner is fixed by the tool, not by the order of the flags: in both pairs --linux is typed
// first and loses, once to windows and once to macOS.
TEST_F(PatchCreateTest, PlatformFlagsChooseTheDirectoryFirstMatchWins) {
  struct Case {
    std::vector<std::string> flags;
    std::string dir;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--linux"}, "linux/"},
      {{"--macos"}, "macOS/"},
      {{"--windows"}, "windows/"},
      {{"--linux", "--windows"}, "windows/"},
      {{"--linux", "--macos"}, "macOS/"},
  };
  ws_.Write("base/bar.cc", Lines(2, "orvo bar"));
  for (const Case& c : cases) {
    // A patch left by the previous case would show up in the listing below, so each round starts
    // without a catalogue.
    Shell("rm -rf orvo/patches", ws_.src());
    std::vector<std::string> args = {"patch", "create", "base/bar.cc"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto run = ws_.RunIn("src", args);
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr("✅ Created patch: " + Patches(c.dir + "base_bar.cc.patch")));
    // Listing the whole catalogue proves that the patch went to one directory and was not also
    // written to another.
    EXPECT_EQ(Shell("find orvo/patches -type f | sort", ws_.src()),
              "orvo/patches/" + c.dir + "base_bar.cc.patch\n");
  }
}

TEST_F(PatchCreateTest, WritesIntoTheConfiguredCatalogueWhereApplyFindsIt) {
  // The configuration has to be in place before the first command, since create, generate and
  // apply must agree on my_patches.
  ws_.WriteConfig(std::string(kMinimalConfig) + "patches: my_patches\n");
  ws_.Write("base/bar.cc", Lines(2, "orvo bar"));
  ws_.Write("chrome/browser/ui/foo.cc", Lines(3, "orvo foo"));
  // An absolute path below src is accepted like a relative one.
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "--linux", ws_.src() + "/base/bar.cc"}).status, 0);
  // generate gets no platform flag. It must still find the existing patch of base/bar.cc under
  // linux/ instead of writing a second one at the top, where both would then claim the same
  // change.
  auto generate = ws_.RunIn("src", {"patch", "generate"});
  ASSERT_EQ(generate.status, 0) << generate.err;
  EXPECT_THAT(generate.out, ::testing::HasSubstr("✅ Created patch: " + ws_.orvo() +
                                                 "/my_patches/chrome_browser_ui_foo.cc.patch\n"));
  // The Linux patch of base/bar.cc stays the one patch of that file.
  EXPECT_THAT(generate.out, ::testing::HasSubstr("✅ Patch up to date: " + ws_.orvo() +
                                                 "/my_patches/linux/base_bar.cc.patch\n"));
  EXPECT_EQ(Shell("find orvo -name '*.patch' | sort", ws_.src()),
            "orvo/my_patches/chrome_browser_ui_foo.cc.patch\n"
            "orvo/my_patches/linux/base_bar.cc.patch\n");

  // Just base and chrome are restored. The catalogue lies under orvo, so it survives and can be
  // applied to the clean files.
  Shell("git checkout -q -- base chrome", ws_.src());
  auto apply = ws_.Run({"patch", "apply"});
  EXPECT_EQ(apply.status, 0) << apply.err;
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines(2, "orvo bar"));
  EXPECT_EQ(ws_.Read("chrome/browser/ui/foo.cc"), Lines(3, "orvo foo"));
}

TEST_F(PatchCreateTest, CreatingAgainReplacesThePatchWithTheWholeCurrentDifference) {
  // Same file name in another directory, with content that is no diff: a create without a platform
  // flag must neither read it as its own nor touch it.
  ws_.Write("orvo/patches/linux/base_bar.cc.patch", "kept\n");
  ws_.Write("base/bar.cc", Lines(2, "first"));
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "base/bar.cc"}).status, 0);
  // The second edit sits on top of the first. The new patch must hold both, measured from the
  // commit, and not just what was added since the last patch.
  ws_.Write("base/bar.cc", Lines(2, "first") + "second\n");
  auto again = ws_.RunIn("src", {"patch", "create", "base/bar.cc"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ws_.Read("orvo/patches/base_bar.cc.patch"), Diff("base/bar.cc"));
  EXPECT_EQ(ws_.Read("orvo/patches/linux/base_bar.cc.patch"), "kept\n");
  // Nothing half-written is left beside it.
  EXPECT_EQ(Shell("ls -A orvo/patches", ws_.src()), "base_bar.cc.patch\nlinux\n");
}

TEST_F(PatchCreateTest, RefusalsWriteNothing) {
  struct Case {
    std::string cwd;
    std::string file;
    std::string out;
    std::string err;
  };
  // `out` is what follows the first line. It is empty where the path lies outside src, because the
  // command stops before it has a normalized path to print.
  const Case cases[] = {
      {"", "src/base/bar.cc", "🔍 Normalized path: base/bar.cc\n",
       "Error: no modifications found for: base/bar.cc\n"},
      {"src/base", "gone.cc", "🔍 Normalized path: base/gone.cc\n",
       "Error: file not found: gone.cc (resolved to: " + ws_.src() + "/base/gone.cc)\n"},
      {"src", "../.gclient", "",
       "Error: failed to normalize file path: file ../.gclient is outside src directory\n"},
      {"src", "/etc/hostname", "",
       "Error: failed to normalize file path: file /etc/hostname is outside src directory\n"},
      // git would put every changed file below it into one patch.
      {"src", "chrome", "🔍 Normalized path: chrome\n",
       "Error: cannot create a patch for a directory: chrome (resolved to: " + ws_.src() + "/chrome)\n"},
  };
  // Gives the directory case a changed file below chrome, so its refusal cannot be explained by
  // there being nothing to diff.
  ws_.Write("chrome/browser/ui/foo.cc", Lines(1, "changed"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto run = ws_.RunIn(c.cwd, {"patch", "create", c.file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "📝 Creating patch for: " + c.file + "\n" + c.out);
    EXPECT_EQ(run.err, c.err);
    // Not even the empty directory may be created by a refused run.
    EXPECT_FALSE(ws_.Exists("orvo/patches"));
  }

  auto none = ws_.Run({"patch", "create"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: accepts 1 arg(s), received 0\n");
}

// The user's work in the way of `patch create`: what each case leaves in
// the catalogue (and in git's index, which no case may touch).
TEST_F(PatchCreateTest, TheUsersWorkInTheWay) {
  // The length is passed because the text contains zero bytes, at which a plain C string would
  // end: 8 bytes of signature and 3 zeros make 11. Those zeros are also what makes git treat the
  // file as binary.
  ws_.Write("base/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
  ws_.Write("base/tool.sh", "#!/bin/sh\n");
  ws_.Write("base/old.cc", Lines());
  ws_.Write("orvo/patches/chrome_x_y.cc.patch", "");
  ws_.CommitAll();
  // The file will be named for chrome/x/y.cc while its header names base/old.cc. The command must
  // judge by the header, or it would overwrite another file's patch.
  const std::string otherPatch = "--- a/base/old.cc\n+++ b/base/old.cc\n@@ -1 +1 @@\n-line 1\n+line one\n";
  struct Case {
    std::string name;
    std::function<void(Workspace&)> setup;
    std::string file;
    std::vector<std::string> flags;
    std::string err;    // "" when a patch is written
    std::string patch;  // the file under orvo/patches it is written to
  };
  // The last two fields select the check: an `err` means a refusal, no `err` and no `patch` means
  // a dry run, and a `patch` names the file that must be written.
  const Case cases[] = {
      {"staged and unstaged changes",
       [](Workspace& ws) {
         ws.Write("base/bar.cc", Lines(2, "staged"));
         ws.Git({"add", "base/bar.cc"});
         // The index now holds one text and the working file another. A patch taken from either
         // step alone would miss part of the change.
         ws.Write("base/bar.cc", Lines(2, "staged") + "unstaged\n");
       },
       "base/bar.cc",
       {},
       "",
       "base_bar.cc.patch"},
      {"untracked file",
       [](Workspace& ws) { ws.Write("base/new.cc", "brand new\n"); },
       "base/new.cc",
       {},
       "",
       "base_new.cc.patch"},
      {"deleted tracked file",
       [](Workspace& ws) { ws.Git({"rm", "-q", "base/old.cc"}); },
       "base/old.cc",
       {},
       "",
       "base_old.cc.patch"},
      {"binary file",
       [](Workspace& ws) { ws.Write("base/logo.png", std::string("\x89PNG\r\n\x1a\n\0\1\0", 11)); },
       "base/logo.png",
       {},
       "Error: cannot create a patch for base/logo.png: it is a binary file, which a patch cannot carry; an "
       "override replaces such a file whole\n",
       ""},
      {"mode change alone",
       [](Workspace& ws) { Shell("chmod +x base/tool.sh", ws.src()); },
       "base/tool.sh",
       {},
       "Error: cannot create a patch for base/tool.sh: its change has no lines (only its mode changed, or it is "
       "empty); an override replaces such a file whole\n",
       ""},
      {"name taken by the patch of another file",
       [&](Workspace& ws) {
         ws.Write("orvo/patches/chrome_x_y.cc.patch", otherPatch);
         ws.Write("chrome/x/y.cc", "mine\n");
       },
       "chrome/x/y.cc",
       {},
       "Error: patch orvo/patches/chrome_x_y.cc.patch holds the change of base/old.cc, not of chrome/x/y.cc; "
       "rename it (any name ending in .patch keeps it in the catalogue) and run again\n",
       ""},
      {"dry run",
       [](Workspace& ws) { ws.Write("base/bar.cc", Lines(3, "dry")); },
       "base/bar.cc",
       {"--dry-run"},
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes back what the previous case did to files and index. clean spares orvo, and the
    // catalogue is then rebuilt with one empty patch, so the cases do not depend on their order.
    Shell(
        "git reset -q --hard && git clean -qfdx -e orvo && rm -rf orvo/patches && mkdir -p orvo/patches && "
        "touch orvo/patches/chrome_x_y.cc.patch",
        ws_.src());
    c.setup(ws_);
    // Both snapshots are taken after setup, because setup itself stages files or writes patches;
    // what they catch is the command's own doing.
    const std::string index = ws_.Read(".git/index");
    // Names and checksums together show an added, removed or rewritten patch.
    const std::string catalogue = Shell("find orvo/patches -type f | sort | xargs md5sum", ws_.src());
    std::vector<std::string> args = {"patch", "create", c.file};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto run = ws_.RunIn("src", args);
    // Compared byte by byte, so even a refresh of the file times that git caches in the index
    // would fail the test.
    EXPECT_EQ(ws_.Read(".git/index"), index);
    if (!c.err.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(Shell("find orvo/patches -type f | sort | xargs md5sum", ws_.src()), catalogue);
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    // The expected name is fixed to base_bar.cc.patch, so another dry-run case with a different
    // file would need its own name here.
    if (c.patch.empty()) {
      // A dry run shows the patch and writes nothing.
      EXPECT_THAT(run.out, ::testing::HasSubstr("🔍 Would create patch: " + Patches("base_bar.cc.patch") +
                                                "\n" + Diff(c.file)));
      EXPECT_EQ(Shell("find orvo/patches -type f | sort | xargs md5sum", ws_.src()), catalogue);
      continue;
    }
    const std::string patch = ws_.Read("orvo/patches/" + c.patch);
    EXPECT_THAT(patch, ::testing::HasSubstr(c.file));
    // A real patch: taking it back from the tree gives the commit's file
    // (or no file, for a new one).
    Shell("git apply -R orvo/patches/" + c.patch, ws_.src());
    // Reversing a patch that adds a file deletes it. The other written cases, base/bar.cc and
    // base/old.cc, were both committed as Lines(), so that is what must come back, also for the
    // deleted one.
    if (c.file == "base/new.cc") {
      EXPECT_FALSE(ws_.Exists(c.file)) << patch;
    } else {
      EXPECT_EQ(ws_.Read(c.file), Lines()) << patch;
    }
  }
}

// Writing a patch again whose change did not change leaves the file and
// its time alone.
TEST_F(PatchCreateTest, UnchangedPatchIsLeftAlone) {
  ws_.Write("base/bar.cc", Lines(2, "orvo"));
  ASSERT_EQ(ws_.RunIn("src", {"patch", "create", "base/bar.cc"}).status, 0);
  // An old date makes a rewrite visible without waiting: writing the file again would set its time
  // to now, and the year below would no longer be 2001.
  Shell("touch -d '2001-01-01 00:00' orvo/patches/base_bar.cc.patch", ws_.src());
  auto again = ws_.RunIn("src", {"patch", "create", "base/bar.cc"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(again.out, ::testing::HasSubstr("✅ Patch up to date: " + Patches("base_bar.cc.patch") + "\n"));
  EXPECT_EQ(Shell("date -r orvo/patches/base_bar.cc.patch +%Y", ws_.src()), "2001\n");
  EXPECT_EQ(ws_.Read("orvo/patches/base_bar.cc.patch"), Diff("base/bar.cc"));
}

// Names git would read as an option, a revision, a pattern or pathspec
// magic are names of files like any other: each patch holds its own file
// and nothing else is written.
TEST_F(PatchCreateTest, NamesGitCouldMisreadAreTakenLiterally) {
  const std::string names[] = {"--output=BUILD.gn", "HEAD", "chrome/x[1].cc", "chrome/*.cc", ":(top)x.cc"};
  ws_.Write("chrome/x1.cc", Lines());
  for (const std::string& name : names) ws_.Write(name, Lines());
  ws_.CommitAll();
  ws_.Write("chrome/x1.cc", Lines(1, "x1"));
  for (const std::string& name : names) ws_.Write(name, Lines(2, name));
  // Taken as an option, --output=BUILD.gn would make git write its difference into this file. Its
  // content is kept for the comparison at the end.
  const std::string build = ws_.Read("BUILD.gn");

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The leading ./ keeps orvo's own command line from taking --output=BUILD.gn for a flag; it
    // has to be gone again before the patch is named.
    auto run = ws_.RunIn("src", {"patch", "create", "./" + name});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string patch = name;
    std::replace(patch.begin(), patch.end(), '/', '_');
    // The expected text needs the same care: :(literal) switches off patterns and magic for the
    // git call in Diff.
    EXPECT_EQ(ws_.Read("orvo/patches/" + patch + ".patch"), Diff(":(literal)" + name));
  }
  // generate writes the same patches, and the one of chrome/x1.cc beside them.
  auto generate = ws_.Run({"patch", "generate"});
  EXPECT_EQ(generate.status, 0) << generate.err;
  // Five named files and chrome/x1.cc make six patches, listed in byte order: '-', ':', 'H', then
  // 'c', with x1 before x[1].
  EXPECT_EQ(Shell("ls orvo/patches", ws_.src()),
            "--output=BUILD.gn.patch\n:(top)x.cc.patch\nHEAD.patch\nchrome_*.cc.patch\n"
            "chrome_x1.cc.patch\nchrome_x[1].cc.patch\n");
  EXPECT_EQ(ws_.Read("orvo/patches/chrome_x[1].cc.patch"), Diff(":(literal)chrome/x[1].cc"));
  EXPECT_EQ(ws_.Read("BUILD.gn"), build);
}

// Names with a blank (which git ends with a tab) and bytes outside ASCII
// (which git quotes) make patches that apply and report like any other.
TEST_F(PatchCreateTest, UnusualNamesRoundTrip) {
  // The accent is spelled as its two UTF-8 bytes, so the name does not depend on the encoding of
  // this source file.
  const std::string blank = "chrome/my file.cc", accent = "chrome/t\xc3\xa9st.cc";
  for (const auto& name : {blank, accent}) ws_.Write(name, Lines());
  ws_.CommitAll();
  for (const auto& name : {blank, accent}) {
    ws_.Write(name, Lines(4, "orvo"));
    auto run = ws_.RunIn("src", {"patch", "create", name});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string applied =
      " Patch Applied\n  ✅ Patch applied to " + blank + "\n  ✅ Patch applied to " + accent + "\n";
  auto status = ws_.Run({"patch", "status"});
  EXPECT_EQ(status.out, applied);
  EXPECT_EQ(status.err, "");

  // Back to the committed text, so that the apply below has to find both targets through the names
  // in the patch headers.
  Shell("git checkout -q -- chrome", ws_.src());
  auto apply = ws_.Run({"apply"});
  EXPECT_EQ(apply.status, 0) << apply.err;
  EXPECT_THAT(apply.out, ::testing::HasSubstr("  ✅ Applied 2 patches\n"));
  for (const auto& name : {blank, accent}) EXPECT_EQ(ws_.Read(name), Lines(4, "orvo"));
  // The report must read the same whether the change was typed in by the user or came from the
  // patches.
  EXPECT_EQ(ws_.Run({"patch", "status"}).out, applied);
}

// Settings in the user's git configuration that change how git prints a
// difference change nothing in what the tool writes and reads.
TEST_F(PatchCreateTest, UserGitConfigurationChangesNothing) {
  const std::string accent = "chrome/t\xc3\xa9st.cc";
  ws_.Write(accent, Lines());
  ws_.CommitAll();
  // Sends .cc files through the "shout" converter below, which turns lower case into capitals: a
  // patch that let it run would say "ORVO FOO" and could not be applied.
  WriteFile(ws_.home() + "/attributes", "*.cc diff=shout\n");
  // Each setting would spoil a difference in its own way: missing or other prefixes, an external
  // program that just fails, colour codes in the text, and names left unquoted.
  WriteFile(ws_.home() + "/.gitconfig",
            "[diff]\n\tnoprefix = true\n\tmnemonicPrefix = true\n\texternal = /bin/false\n"
            "[diff \"shout\"]\n\ttextconv = tr a-z A-Z <\n"
            "[color]\n\tdiff = always\n\tui = always\n"
            "[core]\n\tquotePath = false\n\tattributesFile = " +
                ws_.home() + "/attributes\n");
  RunOptions userConfig;
  // The settings reach just the runs that are given these options. Diff is called without them and
  // so supplies the text to compare with.
  userConfig.env = {"GIT_CONFIG_GLOBAL=" + ws_.home() + "/.gitconfig"};
  userConfig.cwd = "src";

  ws_.Write("chrome/browser/ui/foo.cc", Lines(3, "orvo foo"));
  ws_.Write(accent, Lines(5, "orvo accent"));
  auto create = ws_.Run({"patch", "create", "chrome/browser/ui/foo.cc"}, userConfig);
  ASSERT_EQ(create.status, 0) << create.err;
  auto generate = ws_.Run({"patch", "generate"}, userConfig);
  ASSERT_EQ(generate.status, 0) << generate.err;
  // c_str() gives both list elements the same type, const char*, without which the list's type
  // could not be deduced; the loop variable turns each back into a string.
  for (const std::string name : {"chrome/browser/ui/foo.cc", accent.c_str()}) {
    std::string patch = name;
    std::replace(patch.begin(), patch.end(), '/', '_');
    EXPECT_EQ(ws_.Read("orvo/patches/" + patch + ".patch"), Diff(name)) << name;
  }
  auto status = ws_.Run({"patch", "status"}, userConfig);
  EXPECT_EQ(status.out,
            " Patch Applied\n  ✅ Patch applied to chrome/browser/ui/foo.cc\n  ✅ Patch applied to " +
                accent + "\n");

  Shell("git checkout -q -- chrome", ws_.src());
  // Reading patches under the same settings matters as much as writing them, so the apply runs
  // with them too.
  auto apply = ws_.Run({"apply"}, userConfig);
  EXPECT_EQ(apply.status, 0) << apply.err;
  EXPECT_EQ(ws_.Read(accent), Lines(5, "orvo accent"));
}

TEST_F(PatchCreateTest, FailedDiffWritesNoPatch) {
  ws_.Write("base/bar.cc", Lines(2, "orvo bar"));
  // A git that reports the change but cannot produce the difference.
  std::string bin = ws_.root() + "/bin";
  WriteFile(bin + "/git",
            "#!/bin/sh\n"
            "[ \"$1\" = ls-files ] && exit 0\n"
            "[ \"$1 $2\" = \"diff --quiet\" ] && exit 1\n"
            "echo 'fatal: broken' >&2; exit 128\n",
            0755);
  // The script's directory comes first in PATH and hides the real git.
  auto run = ws_.RunIn("src", {"patch", "create", "base/bar.cc"}, WithPath(bin + ":/usr/bin:/bin"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: failed to generate patch: failed to generate diff: exit status 128\n");
  EXPECT_FALSE(ws_.Exists("orvo/patches"));
}

}  // namespace
}  // namespace orvo::testing
