// `orvo apply` over a workspace with every kind of modification.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/pipeline_fixture.h"
#include "support/file_times.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// getline drops the newline that ends a line, so "a\n\nb\n" gives a, an empty line and b, and a
// text without its last newline gives the same list. A test that cares about the final newline has
// to look at the raw output.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Printed by real runs before the first step. The last entry is a line of two blanks, not an empty
// one. A dry run puts a notice before that line, so its test spells the header out.
const std::vector<std::string> kHeader = {
    "🗡️  Applying Orvo modifications to Chromium...",
    "  📍 Platform: linux",
    "  🏠 Orvo Root: orvo/",
    "  📁 Chromium Source: ./",
    "  ",
};

const std::vector<std::string> kClosing = {
    "🎉 Successfully applied all Orvo modifications!",
    "🚀 Your development environment is ready",
};

// Adds to the pipeline workspace a fingerprint of src/ for the tests in which nothing may change,
// and the lines of a first patch step for the test that checks the full output.
class ApplyTest : public PipelineTest {
 protected:
  // Every file under src/ with its kind and content, to prove a run
  // changed nothing.
  std::string Snapshot() {
    // The listing gives name, type, mode and size, sorted so that two snapshots compare as plain
    // strings; NUL separators keep names with blanks or newlines in one piece. git status then
    // adds the paths that are untracked or differ from the last commit. .git is pruned because git
    // commands may touch their own files there.
    return Shell(
        "find . -path ./.git -prune -o -print0 | sort -z | "
        "xargs -0 stat -c '%n %F %a %s' && git status --porcelain",
        ws_.src());
  }

  std::vector<std::string> FreshPatchLines() {
    // The validation lines carry paths that depend on the workspace, so the list is built per call
    // and not kept as a constant like the header. The patch for all platforms comes first, then
    // the one under linux/.
    return {
        "  🩹 chrome/browser/foo.cc",
        "    Validating patch " + Patch("chrome_browser_foo.cc.patch"),
        "    Applying patch chrome_browser_foo.cc.patch to chrome/browser/foo.cc",
        "  🩹 base/bar.cc",
        "    Validating patch " + Patch("linux/base_bar.cc.patch"),
        "    Applying patch base_bar.cc.patch to base/bar.cc",
        "  ✅ Applied 2 patches",
    };
  }
};

TEST_F(ApplyTest, WholeRunPrintsEveryStepLineByLine) {
  auto run = ws_.Run({"apply"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The full list is compared, so a line added, dropped or moved in one of the steps fails here.
  // In the themes rule .hidden comes first, since a dot sorts before letters, and a hidden file is
  // linked like the others.
  EXPECT_THAT(
      SplitLines(run.out),
      ElementsAreArray(Concat({
          kHeader,
          {"📍 Step 1: Creating symlinks...", "  🔗 components/widget -> chrome/browser/widget",
           "  ✅ Symlink created: components/widget -> chrome/browser/widget",
           "  🔗 themes/* -> chrome/themes", "  ✅ Symlink created: themes/.hidden -> chrome/themes/.hidden",
           "  ✅ Symlink created: themes/dark -> chrome/themes/dark",
           "  ✅ Symlink created: themes/light -> chrome/themes/light", "  ✅ Created 4 symlinks", "",
           "📍 Step 2: Applying file overrides...",
           "  📄 overrides/chrome/app/theme/orvo/linux/product_logo_128.png -> chrome/app/theme/orvo/linux/product_logo_128.png",
           "  📄 overrides/content/README -> content/README", "  ✅ Applied 2 file overrides", "",
           "📍 Step 3: Applying patches..."},
          FreshPatchLines(),
          {""},
          kClosing,
      })));
  // Splitting hides whether the last line was ended, so the newline is checked on the raw text.
  EXPECT_TRUE(run.out.ends_with("ready\n"));

  EXPECT_EQ(fs::read_symlink(ws_.src() + "/chrome/browser/widget"), ws_.orvo() + "/components/widget");
  EXPECT_EQ(fs::read_symlink(ws_.src() + "/chrome/themes/.hidden"), ws_.orvo() + "/themes/.hidden");
  EXPECT_EQ(ws_.Read("chrome/app/theme/orvo/linux/product_logo_128.png"), "logo bytes");
  EXPECT_EQ(ws_.Read("content/README"), "orvo content\n");
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));
  EXPECT_EQ(ws_.Read("base/bar.cc"), Lines(7, "orvo bar"));
  EXPECT_EQ(ws_.Read("ui/win.cc"), Lines());
}

TEST_F(ApplyTest, BothStreamsKeepTheirOrderInOnePipe) {
  // Into a pipe, stdout goes out in blocks: a diagnostic must still come
  // after the lines printed before it, and before those printed after.
  ws_.Write("orvo/patches/logo.patch", "Binary files a/logo.png and b/logo.png differ\n");
  RunOptions merged;
  merged.merged = true;
  auto run = ws_.Run({"apply", "--dry-run", "--steps", "patches"}, merged);
  ASSERT_EQ(run.status, 0) << run.out;
  std::vector<std::string> lines = SplitLines(run.out);
  // Gives the index of the first line that contains the part, or lines.size() when there is none.
  // That is why the diagnostic is asserted to lie below lines.size() before its place is compared.
  auto at = [&lines](const std::string& part) {
    auto found = std::find_if(lines.begin(), lines.end(), [&part](const std::string& line) {
      return line.find(part) != std::string::npos;
    });
    return found - lines.begin();
  };
  auto diagnostic = at("No files found in patch: " + Patch("logo.patch"));
  ASSERT_LT(diagnostic, static_cast<std::ptrdiff_t>(lines.size())) << run.out;
  EXPECT_LT(at("Step 3: Applying patches"), diagnostic) << run.out;
  EXPECT_GT(at("🩹 chrome/browser/foo.cc"), diagnostic) << run.out;
}

// A second run on an unchanged workspace changes no file and no file time:
// the build would otherwise recompile whatever includes a rewritten file.
TEST_F(ApplyTest, SecondRunSkipsWhatIsThere) {
  ASSERT_EQ(ws_.Run({"apply"}).status, 0);
  // Sets the times under src/ to a moment far in the past, so that what the second run writes
  // stands out by its newer time. The first run has to come before this, as it creates files
  // itself.
  SetTreeTimes(ws_.src(), 1000);
  auto run = ws_.Run({"apply"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The steps count differently: the link step's total of 4 includes links that were already
  // there, while the override step splits into 0 applied and 2 up to date, and the patch step
  // counts 0.
  EXPECT_THAT(
      SplitLines(run.out),
      ElementsAreArray(Concat({
          kHeader,
          {"📍 Step 1: Creating symlinks...",
           "  🔗 components/widget -> chrome/browser/widget",
           "  ☑️ Symlink already exists, skipping: components/widget -> chrome/browser/widget",
           "  🔗 themes/* -> chrome/themes",
           "  ☑️ Symlink already exists, skipping: themes/.hidden -> chrome/themes/.hidden",
           "  ☑️ Symlink already exists, skipping: themes/dark -> chrome/themes/dark",
           "  ☑️ Symlink already exists, skipping: themes/light -> chrome/themes/light",
           "  ✅ Created 4 symlinks",
           "",
           "📍 Step 2: Applying file overrides...",
           "  📄 overrides/chrome/app/theme/orvo/linux/product_logo_128.png -> chrome/app/theme/orvo/linux/product_logo_128.png (up to date)",
           "  📄 overrides/content/README -> content/README (up to date)",
           "  ✅ Applied 0 file overrides, 2 up to date",
           "",
           "📍 Step 3: Applying patches...",
           "  🩹 chrome/browser/foo.cc",
           "    Patch already applied",
           "  🩹 base/bar.cc",
           "    Patch already applied",
           "  ✅ Applied 0 patches",
           ""},
          kClosing,
      })));
  EXPECT_EQ(EntriesNotAt(ws_.src(), 1000), "");
}

TEST_F(ApplyTest, DryRunChangesNothing) {
  std::string before = Snapshot();
  for (const char* flag : {"--dry-run", "-n"}) {
    auto run = ws_.Run({"apply", flag});
    ASSERT_EQ(run.status, 0) << run.err;
    // The item lines are those of a real run, but no line reports a link made or a patch
    // validated, and the totals say what would happen.
    EXPECT_THAT(
        SplitLines(run.out),
        ElementsAreArray(std::vector<std::string>{
            "🗡️  Applying Orvo modifications to Chromium...",
            "  📍 Platform: linux",
            "  🏠 Orvo Root: orvo/",
            "  📁 Chromium Source: ./",
            "  🔍 DRY RUN MODE - No changes will be made",
            "  ",
            "📍 Step 1: Creating symlinks...",
            "  🔗 components/widget -> chrome/browser/widget",
            "  🔗 themes/* -> chrome/themes",
            "  🔍 Would create 4 symlinks",
            "",
            "📍 Step 2: Applying file overrides...",
            "  📄 overrides/chrome/app/theme/orvo/linux/product_logo_128.png -> chrome/app/theme/orvo/linux/product_logo_128.png",
            "  📄 overrides/content/README -> content/README",
            "  🔍 Would apply 2 file overrides",
            "",
            "📍 Step 3: Applying patches...",
            "  🩹 chrome/browser/foo.cc",
            "  🩹 base/bar.cc",
            "  🔍 Would apply 2 patches",
            "",
            "🔍 Dry run completed successfully!",
            "💡 Run without --dry-run to actually apply changes",
        }))
        << flag;
    EXPECT_EQ(Snapshot(), before) << flag;
  }
}

TEST_F(ApplyTest, StepsSelectInFixedOrder) {
  struct Case {
    std::string steps;
    std::vector<std::string> headings;
  };
  const std::string s1 = "📍 Step 1: Creating symlinks...";
  const std::string s2 = "📍 Step 2: Applying file overrides...";
  const std::string s3 = "📍 Step 3: Applying patches...";
  // An empty value runs the three steps, blanks around a name are dropped, a repeated name runs
  // once and a trailing comma adds nothing. " patches ,symlinks" still runs links first, and the
  // headings keep their numbers 1 and 3 instead of being renumbered.
  const Case cases[] = {
      {"", {s1, s2, s3}},
      {"overrides, patches", {s2, s3}},
      {" patches ,symlinks", {s1, s3}},
      {"patches,patches", {s3}},
      {"patches,", {s3}},
  };
  for (const auto& c : cases) {
    auto run = ws_.Run({"apply", "--dry-run", "--steps", c.steps});
    ASSERT_EQ(run.status, 0) << c.steps << run.err;
    std::vector<std::string> headings;
    for (const auto& line : SplitLines(run.out)) {
      if (line.starts_with("📍 Step")) headings.push_back(line);
    }
    EXPECT_EQ(headings, c.headings) << c.steps;
  }
}

// A step name that selects nothing is a mistake, not a request for no
// work: refused before anything runs or is printed.
TEST_F(ApplyTest, StepsThatNameNoStepAreRefused) {
  // Names must match in case too, so "Patches" is unknown although the name before it is valid:
  // one bad name refuses the whole list. A comma or a blank alone names no step, unlike the empty
  // value in the test above, which runs the three steps.
  const std::string valid = " (valid steps: symlinks, overrides, patches, replacements)\n";
  const std::pair<std::string, std::string> cases[] = {
      {"patchs", "Error: unknown step \"patchs\" in --steps" + valid},
      {"symlinks,Patches", "Error: unknown step \"Patches\" in --steps" + valid},
      {",", "Error: --steps \",\" names no step" + valid},
      {" ", "Error: --steps \" \" names no step" + valid},
  };
  const auto before = Snapshot();
  for (const auto& [steps, err] : cases) {
    auto run = ws_.Run({"apply", "-s", steps});
    EXPECT_EQ(run.status, 1) << steps;
    EXPECT_EQ(run.out, "") << steps;
    EXPECT_EQ(run.err, err);
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ApplyTest, FirstFailingStepStopsWithTheWholeChain) {
  ws_.Write("chrome/browser/widget", "in the way");
  auto run = ws_.Run({"apply"});
  EXPECT_EQ(run.status, 1);
  // Each layer puts its own context in front: the step, then the rule, then the cause with the
  // full path.
  EXPECT_EQ(run.err,
            "Error: failed to apply symlinks: failed to create symlink components/widget -> "
            "chrome/browser/widget: target already exists (use --force to overwrite): " +
                ws_.src() + "/chrome/browser/widget\n");
  // The output stops right after the rule that failed, with neither a total nor the closing lines.
  EXPECT_THAT(SplitLines(run.out),
              ElementsAreArray(Concat(
                  {kHeader,
                   {"📍 Step 1: Creating symlinks...", "  🔗 components/widget -> chrome/browser/widget"}})));
  EXPECT_EQ(ws_.Read("chrome/browser/widget"), "in the way");
  EXPECT_EQ(ws_.Read("content/README"), "content\n");  // step 2 never ran

  auto forced = ws_.Run({"apply", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_THAT(forced.out, HasSubstr("  ✅ Symlink created: components/widget -> chrome/browser/widget\n"));
  EXPECT_EQ(fs::read_symlink(ws_.src() + "/chrome/browser/widget"), ws_.orvo() + "/components/widget");
}

// The user's work in the way of `orvo apply --force`: what each case
// leaves on disk. A link's target that holds a file, a link or an empty
// directory gives way; a directory with anything in it never does, and is
// refused before any link is made; an override target with edits of the
// user's is kept for a revert.
TEST_F(ApplyTest, ForceNeverDeletesTheUsersWork) {
  // One row per obstacle: setup puts it in place, status is the expected exit status, and check
  // inspects the disk afterwards. The callbacks get the workspace as an argument because each row
  // has one of its own, and they may capture by reference because they run within this test body.
  struct Case {
    std::string name;
    std::function<void(Workspace&)> setup;
    int status;
    std::function<void(Workspace&)> check;
  };
  const std::string widget = "chrome/browser/widget";
  const Case cases[] = {
      {"untracked file where a link goes", [&](Workspace& ws) { ws.Write(widget, "notes\n"); }, 0,
       [&](Workspace& ws) { EXPECT_TRUE(fs::is_symlink(ws.src() + "/" + widget)); }},
      {"empty directory where a link goes",
       [&](Workspace& ws) { fs::create_directories(ws.src() + "/" + widget); }, 0,
       [&](Workspace& ws) { EXPECT_TRUE(fs::is_symlink(ws.src() + "/" + widget)); }},
      {"directory with the user's files where a link goes",
       [&](Workspace& ws) { ws.Write(widget + "/mine.cc", "precious\n"); }, 1,
       [&](Workspace& ws) {
         EXPECT_EQ(ws.Read(widget + "/mine.cc"), "precious\n");
         // Nothing else was linked either.
         EXPECT_FALSE(fs::exists(ws.src() + "/chrome/themes"));
         EXPECT_EQ(ws.Read("content/README"), "content\n");
       }},
      {"directory with the user's files where a directory rule links",
       [&](Workspace& ws) { ws.Write("chrome/themes/dark/mine.css", "precious\n"); }, 1,
       [&](Workspace& ws) {
         EXPECT_EQ(ws.Read("chrome/themes/dark/mine.css"), "precious\n");
         // The widget rule has nothing in its way, yet it must not be linked: targets are checked
         // for the whole set of rules before the first link is made.
         EXPECT_FALSE(fs::exists(ws.src() + "/" + widget));
       }},
      {"uncommitted edit of an override target",
       [&](Workspace& ws) { ws.Write("content/README", "my edit\n"); }, 0,
       [&](Workspace& ws) {
         EXPECT_EQ(ws.Read("content/README"), "orvo content\n");
         // The revert has to give back the user's uncommitted text, not the committed one, so the
         // forced run must have kept a copy of it.
         ASSERT_EQ(ws.Run({"override", "revert"}).status, 0);
         EXPECT_EQ(ws.Read("content/README"), "my edit\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh workspace per row keeps one row's obstacle, links and saved copies out of the next.
    Workspace ws(kPipelineConfig);
    ws.Write("content/README", "content\n");
    ws.CommitAll();
    ws.Write("orvo/components/widget/BUILD.gn", "group(\"widget\") {}\n");
    ws.Write("orvo/themes/dark", "dark");
    ws.Write("orvo/overrides/content/README", "orvo content\n");
    c.setup(ws);
    auto run = ws.Run({"apply", "--force", "--steps", "symlinks,overrides"});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.status != 0) {
      EXPECT_THAT(run.err, HasSubstr("target is a directory that is not empty (--force replaces only files, "
                                     "links and empty directories): "));
    }
    c.check(ws);
  }
}

TEST_F(ApplyTest, PatchOnAChangedTargetFailsTheRun) {
  // An uncommitted change to the target, not to the patch, is what makes the second patch fail;
  // the first one, for foo.cc, has nothing in its way.
  ws_.Write("base/bar.cc", Lines(18, "local edit"));
  auto run = ws_.Run({"apply", "--steps", "patches"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: failed to apply patches: failed to apply patch base_bar.cc.patch: the patch " +
                         Patch("linux/base_bar.cc.patch") + " is no longer applicable on " + ws_.src() +
                         "/base/bar.cc\n");
  EXPECT_THAT(run.out, ::testing::EndsWith("  🩹 base/bar.cc\n"));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("Applied")));
  // What was applied before the failure stays applied.
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));
}

TEST_F(ApplyTest, OverrideFailureNamesTheOverride) {
  ws_.Write("orvo/overrides/content/README", "x");
  fs::remove(ws_.src() + "/content/README");
  fs::create_directories(ws_.src() + "/content/README");
  auto run = ws_.Run({"apply", "-s", "overrides"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: failed to apply file overrides: failed to apply override "
            "overrides/content/README -> content/README: failed to write target file: open " +
                ws_.src() + "/content/README: is a directory\n");
}

TEST_F(ApplyTest, GitThatCannotStartFailsInsteadOfReportingNothingApplied) {
  fs::create_directories(ws_.root() + "/empty-bin");
  auto run = ws_.Run({"apply", "--steps", "patches"}, WithPath(ws_.root() + "/empty-bin"));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, StartsWith("Error: failed to start git: "));
  // Without git no patch can be judged. A run that took this for nothing to do would print a total
  // of 0 and succeed, which is the outcome ruled out here.
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("Applied 0 patches")));
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines());
}

TEST_F(ApplyTest, SymlinkTargetOutsideSrcIsRefusedBeforeAnythingChanges) {
  ws_.Write("../precious.txt", "keep me");
  // The first rule is fine and the second climbs out: from src/, chrome/.. leads back to src/ and
  // the next .. to its parent, so the target is the precious.txt beside src/. The rules are judged
  // as a set, so the first must not be linked either, and --force does not lift the refusal.
  ws_.WriteConfig(
      "project:\n  name: orvo-test\n"
      "symlinks:\n"
      "  - source: components/widget\n    target: chrome/browser/widget\n"
      "  - source: components/widget\n    target: chrome/../../precious.txt\n");
  auto run = ws_.Run({"apply", "--force"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: failed to apply symlinks: refusing symlink rule components/widget -> "
            "chrome/../../precious.txt: target " +
                ws_.root() + "/precious.txt is not inside the src directory\n");
  EXPECT_EQ(ws_.Read("../precious.txt"), "keep me");
  EXPECT_FALSE(ws_.Exists("chrome/browser/widget"));
}

TEST_F(ApplyTest, UnreadableOverridesTreeFailsTheStep) {
  fs::remove_all(ws_.orvo() + "/overrides");
  // A link to itself cannot be opened, which is an error other than absence. It must fail the
  // step, while a missing directory, tried below, just means that there are no overrides.
  fs::create_symlink(ws_.orvo() + "/overrides", ws_.orvo() + "/overrides");
  auto run = ws_.Run({"apply", "-s", "overrides"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: failed to apply file overrides: failed to discover overrides: open " +
                         ws_.orvo() + "/overrides: too many levels of symbolic links\n");

  fs::remove(ws_.orvo() + "/overrides");
  auto missing = ws_.Run({"apply", "-s", "overrides"});
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_THAT(missing.out, HasSubstr("\n  ✅ Applied 0 file overrides\n"));
}

TEST_F(ApplyTest, JudgingCostsNoMoreGitRunsThanNamed) {
  // A git in front of the real one that notes every run.
  std::string bin = ws_.root() + "/counting-bin";
  std::string log = ws_.root() + "/git-runs.log";
  // The script appends its arguments as one line and then execs the real git, so git's output and
  // exit status reach orvo unchanged.
  WriteFile(bin + "/git", "#!/bin/sh\necho \"$*\" >> '" + log + "'\nexec /usr/bin/git \"$@\"\n", 0755);
  RunOptions counting = WithPath(bin + ":/usr/bin:/bin");
  std::string text;
  // Counts the runs since the last call and removes the log, so that each bound covers one
  // command. The text is kept outside so that a failed check can print the runs; no log means that
  // git was not started.
  auto runs = [&] {
    text = fs::exists(log) ? ReadFile(log) : "";
    fs::remove(log);
    return SplitLines(text).size();
  };

  // One run per question: the difference query and the forward check of
  // each fresh patch, then its journal and its application; the query and
  // the reverse check of each applied one.
  ASSERT_EQ(ws_.Run({"apply", "-s", "patches", "-n"}, counting).status, 0);
  // The bounds are upper limits, so fewer runs pass too. Here it is 1 + 2 * 2 = 5 for two patches
  // at two questions each; the applying run below may take 1 + 2 * 4 = 9.
  EXPECT_LE(runs(), 1u + 2u * 2u) << text;  // a dry run judges
  // One run more than the questions: whether git accepts the checkout at
  // all, asked before anything is written.
  ASSERT_EQ(ws_.Run({"apply", "-s", "patches"}, counting).status, 0);
  EXPECT_LE(runs(), 1u + 2u * 4u) << text;  // two fresh patches
  ASSERT_EQ(ws_.Run({"apply", "-s", "patches"}, counting).status, 0);
  EXPECT_LE(runs(), 1u + 2u * 2u) << text;  // both already applied
}

TEST_F(ApplyTest, ARunThatStopsAtItsSecondPatchAsksAboutNoLaterOne) {
  // Forty more patches after the first; the first of them still applies
  // but meets a target with changes of its own, so the run stops at the
  // second patch.
  for (int i = 0; i < 40; ++i) ws_.Write(fmt::format("gen/f{:02}.cc", i), Lines());
  ws_.CommitAll();
  for (int i = 0; i < 40; ++i) {
    // Two digits keep the names in numeric order when sorted: f02 comes before f10, and gen_f00 is
    // the first of the forty.
    MakePatch(fmt::format("gen/f{:02}.cc", i), Lines(4, "orvo gen"), fmt::format("gen_f{:02}.cc.patch", i));
  }
  ws_.Write("gen/f00.cc", ws_.Read("gen/f00.cc") + "local edit\n");
  std::string bin = ws_.root() + "/counting-bin";
  std::string log = ws_.root() + "/git-runs.log";
  WriteFile(bin + "/git", "#!/bin/sh\necho \"$*\" >> '" + log + "'\nexec /usr/bin/git \"$@\"\n", 0755);

  auto run = ws_.Run({"apply", "-s", "patches"}, WithPath(bin + ":/usr/bin:/bin"));
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("failed to apply patch gen_f00.cc.patch"));
  std::string runs = ReadFile(log);
  // One run per question would take 5 runs for the first patch and 3 for
  // the second.
  EXPECT_LE(SplitLines(runs).size(), 10u) << runs;
  // The log holds git's arguments, so a patch that was asked about shows up by name. f00 must be
  // there and f01 must not, which rules out judging later patches in advance.
  EXPECT_THAT(runs, HasSubstr("gen_f00.cc.patch"));
  EXPECT_THAT(runs, ::testing::Not(HasSubstr("gen_f01.cc.patch"))) << runs;
}

}  // namespace
}  // namespace orvo::testing
