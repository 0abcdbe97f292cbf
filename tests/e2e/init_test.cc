// `orvo init` for real, against local stand-ins: a bare git repository as
// the core repository, another as depot_tools (whose gclient records how
// it was run), in a directory that is not yet a workspace.

#include <unistd.h>

#include <filesystem>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/workspace.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;

// Has a linux section only, so the tests expect a linux host. 140.0.7339.80 must come out again as
// the --revision that gclient is given, and the whole text is compared with the orvo.yaml that
// arrives through the clone.
constexpr std::string_view kCoreConfig =
    "project:\n"
    "  name: orvo-test\n"
    "build:\n"
    "  os:\n"
    "    linux:\n"
    "      chromium_version: 140.0.7339.80\n"
    "      orvo_version: 1.2.3.4\n";

// Ends up in .gclient and is not contacted: the gclient that runs here is the recording script,
// which fetches nothing.
constexpr std::string_view kChromiumURL = "https://chromium.example/chromium/src.git";

// Appends its argv, working directory, PATH and stdin kind to $STUB_LOG and
// exits with $STUB_EXIT (default 0).
constexpr std::string_view kRecordingGclient =
    "#!/bin/sh\n"
    "{ printf 'argv:'; for a in \"$@\"; do printf ' %s' \"$a\"; done; printf '\\n';\n"
    "  printf 'cwd: %s\\n' \"$(pwd)\"; printf 'PATH: %s\\n' \"$PATH\";\n"
    "  if [ -c /dev/stdin ] && [ ! -t 0 ]; then echo 'stdin: null'; else echo 'stdin: other'; fi;\n"
    "} >> \"$STUB_LOG\"\n"
    "exit ${STUB_EXIT:-0}\n";

// Each test gets its own temp directory with an empty project, a home, a search path and two bare
// repositories. Init() points orvo at them through environment variables, and the tests then look
// at the output, the files left in the project and the log that the stub gclient wrote.
class InitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = tmp_.Path("project");
    home_ = tmp_.Path("home");
    bin_ = tmp_.Path("bin");
    MakeDirs(project_);
    MakeDirs(home_);
    // Only git on the search path: the machine's own gn must not make a
    // system directory look like depot_tools.
    MakeDirs(bin_);
    // `command -v` ends its output with a newline, which has to be cut off or it would become part
    // of the link's target.
    std::string git = Shell("command -v git");
    fs::create_symlink(git.substr(0, git.find('\n')), bin_ + "/git");

    // The repositories come last because building them runs git. Init() reads core_ and
    // depot_tools_ when it is called, so a test may put another repository in their place first.
    core_ = MakeBareRepo("core", {{"orvo.yaml", std::string(kCoreConfig), 0644}});
    depot_tools_ = MakeBareRepo("depot_tools", {{"gclient", std::string(kRecordingGclient), 0755},
                                                {"gn", "#!/bin/sh\nexit 0\n", 0755}});
  }

  struct File {
    std::string name;
    std::string content;
    // Git records whether a file is executable, so a script committed as 0755 can be run straight
    // from the clone.
    unsigned mode;
  };

  // A bare repository holding `files` in one commit; returns its path.
  std::string MakeBareRepo(const std::string& name, const std::vector<File>& files) {
    // The work tree stays after the bare clone is made. A test that needs a further commit makes
    // it in work-<name> and pushes it from there.
    std::string work = tmp_.Path("work-" + name);
    for (const File& file : files) WriteFile(work + "/" + file.name, file.content, file.mode);
    // An assignment in front of a command holds for that command alone, so GitEnv() is repeated
    // before the commit, which needs the author. The branch is named because a later push asks for
    // "main" and git's default name depends on its configuration.
    Shell(GitEnv() + "git init -q -b main && git add -A && " + GitEnv() + "git commit -q -m initial", work);
    std::string bare = tmp_.Path("remotes/" + name + ".git");
    Shell("git clone -q --bare '" + work + "' '" + bare + "'");
    return bare;
  }

  // Shell text to put in front of a git command; it ends in a space for that reason. It shuts out
  // the system's and the user's git configuration, such as commit signing or hooks, and supplies
  // the identity without which git refuses to commit.
  static std::string GitEnv() {
    return "GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t "
           "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t ";
  }

  // Runs `orvo init` with the given flags in the project root, or in `cwd` when that is not empty.
  // `flags` is taken by value because "init" is inserted at its front.
  RunResult Init(std::vector<std::string> flags, std::vector<std::string> env = {},
                 const std::string& cwd = "") {
    flags.insert(flags.begin(), "init");
    RunOptions options;
    options.env = {"PATH=" + bin_, "STUB_LOG=" + Log(), "ORVO_CORE_URL=" + core_,
                   "ORVO_DEPOT_TOOLS_URL=" + depot_tools_, "ORVO_CHROMIUM_URL=" + std::string(kChromiumURL)};
    // The caller's entries go after the defaults, so a test can name a variable again:
    // {"ORVO_CORE_URL=..."} follows the default of the same name and is the one meant to count.
    options.env.insert(options.env.end(), env.begin(), env.end());
    return RunOrvo(flags, cwd.empty() ? project_ : cwd, home_, options);
  }

  // Lies beside the project and not in it, so the log does not show up when a test checks that the
  // project is empty or unchanged.
  std::string Log() const { return tmp_.Path("gclient.log"); }
  // An empty result means that gclient has not run since the log was last removed. The stub
  // appends, so a test with several runs deletes the log before the run it wants to look at.
  std::string GclientLog() const { return fs::exists(Log()) ? ReadFile(Log()) : ""; }
  std::string Orvo() const { return project_ + "/src/orvo"; }
  // Lies inside orvo/, so removing project_/src takes the core repository and the private
  // depot_tools away together.
  std::string DepotTools() const { return Orvo() + "/third_party/depot_tools"; }

  // What init prints before its first stage. A run refused for a foreign .gclient still prints it,
  // and nothing after it.
  std::string Header() const {
    return fmt::format(
        "🚀 Initializing Orvo development environment...\n\n"
        "🎯 Target directory: {}\n\n",
        Orvo());
  }

  TempDir tmp_;
  std::string project_, home_, bin_, core_, depot_tools_;
};

TEST_F(InitTest, FreshDirectoryBecomesAWorkspace) {
  auto run = Init({});
  ASSERT_EQ(run.status, 0) << run.err;
  // The output is compared as a whole, so a stage that is missing, repeated or out of order fails,
  // and so does text from git or gclient that strays onto stdout.
  EXPECT_EQ(run.out,
            Header() + fmt::format("📁 Setting up orvo directory...\n"
                                   "   Creating directory: {0}\n"
                                   "   Cloning orvo-core repository...\n"
                                   "   ✅ Orvo repository cloned successfully\n"
                                   "🔧 Setting up depot_tools...\n"
                                   "   Cloning depot_tools to: {1}\n"
                                   "   ✅ depot_tools cloned successfully\n"
                                   "   📍 Location: {1}\n"
                                   "   💡 The orvo CLI will automatically use this depot_tools for builds\n"
                                   "🌐 Setting up Chromium source...\n"
                                   "   Creating .gclient configuration...\n"
                                   "   Fetching Chromium source (this may take a while)...\n"
                                   "   ✅ Chromium source fetched successfully\n"
                                   "\n🎉 Orvo development environment initialized successfully!\n"
                                   "\n💡 Next steps:\n"
                                   "   1. cd {2}/src\n"
                                   "   2. orvo apply    # Apply Orvo modifications\n"
                                   "   3. orvo build debug  # Build Orvo browser\n",
                                   Orvo(), DepotTools(), project_));

  EXPECT_EQ(ReadFile(Orvo() + "/orvo.yaml"), kCoreConfig);
  EXPECT_TRUE(fs::exists(DepotTools() + "/gclient"));
  // The url is the value of ORVO_CHROMIUM_URL. Later tests rely on this text being the same for
  // each run, since init compares an existing .gclient with it.
  EXPECT_EQ(ReadFile(project_ + "/.gclient"),
            "solutions = [\n"
            "  {\n"
            "    \"name\": \"src\",\n"
            "    \"url\": \"https://chromium.example/chromium/src.git\",\n"
            "    \"managed\": False,\n"
            "    \"custom_deps\": {},\n"
            "    \"custom_vars\": {},\n"
            "  },\n"
            "]\n");
  // gclient ran in the project root with depot_tools first on PATH and
  // nothing to read on stdin.
  EXPECT_EQ(GclientLog(),
            fmt::format("argv: sync --revision=140.0.7339.80\ncwd: {}\nPATH: {}:{}\nstdin: null\n", project_,
                        DepotTools(), bin_));
}

TEST_F(InitTest, ExistingOrvoDirectoryNeedsForceAndIsThenPulled) {
  ASSERT_EQ(Init({}).status, 0);
  // Without this, the log of the first run would hide whether the refused run got as far as
  // gclient.
  fs::remove(Log());

  auto refused = Init({});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            Header() + fmt::format("📁 Setting up orvo directory...\n"
                                   "⚠️  Directory {0} already exists. Use --force to overwrite.\n",
                                   Orvo()));
  EXPECT_EQ(refused.err,
            fmt::format("Error: failed to setup orvo directory: directory already exists: {}\n", Orvo()));
  EXPECT_EQ(GclientLog(), "");

  // A new commit in the core repository arrives through a pull.
  std::string work = tmp_.Path("work-core");
  // This is the tree from which MakeBareRepo made the core repository. The bare one was cloned
  // from it and not the other way round, so it has no remote and the push has to name the path.
  WriteFile(work + "/patches/README", "new\n");
  Shell("git add -A && " + GitEnv() + "git commit -q -m more && git push -q '" + core_ + "' main", work);

  auto forced = Init({"--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  // git pull reports on the terminal between our lines.
  EXPECT_TRUE(forced.out.starts_with(Header() + "📁 Setting up orvo directory...\n"
                                                "   Cloning orvo-core repository...\n"))
      << forced.out;
  // The directory is there already, so the line about creating it must be missing. The "Cloning"
  // line above is printed although the update is a pull.
  EXPECT_FALSE(forced.out.contains("Creating directory")) << forced.out;
  EXPECT_TRUE(
      forced.out.contains("   ✅ Orvo repository cloned successfully\n"
                          "🔧 Setting up depot_tools...\n" +
                          fmt::format("   ✅ depot_tools already exists at: {}\n", DepotTools())))
      << forced.out;
  // The file exists only in the second commit, so finding it shows that the pull took place.
  EXPECT_EQ(ReadFile(Orvo() + "/patches/README"), "new\n");
  // The log was removed above, so its first line is from the forced run. The new commit left
  // orvo.yaml alone, which keeps the revision the same.
  EXPECT_EQ(GclientLog().substr(0, GclientLog().find('\n')), "argv: sync --revision=140.0.7339.80");
}

// The user's work in the way of `init --force`: only a folder that is a
// repository of its own is pulled; an empty one is cloned into; anything
// else is refused before anything runs, its files as they were.
TEST_F(InitTest, ForceTouchesOnlyWhatIsTheToolsOwn) {
  struct Case {
    std::string name;
    // Runs in an empty project_ and puts in place what init will find there.
    std::function<void()> setup;
    std::string err;  // "" when init succeeds
  };
  const std::string src = project_ + "/src";
  const Case cases[] = {
      {"empty folder a failed clone left", [&] { MakeDirs(Orvo()); }, ""},
      {"folder inside the Chromium checkout",
       [&] {
         // The checkout is committed before notes.txt is written, so the note is an untracked file
         // in src's work tree. Git looks upward for a repository, so a `git pull` started in orvo/
         // would act on src; that is why init must ask whether the folder is a repository of its
         // own.
         WriteFile(src + "/chrome/VERSION", "MAJOR=140\n");
         Shell(GitEnv() + "git init -q -b main && git add -A && " + GitEnv() + "git commit -q -m chromium",
               src);
         WriteFile(Orvo() + "/notes.txt", "mine\n");
       },
       "Error: failed to setup orvo directory: refusing to update " + Orvo() +
           ": it is not a repository of its own but a folder of the work tree at " + src +
           ", which `git pull` would pull (move it away, or empty it to clone into it)\n"},
      {"folder outside any repository", [&] { WriteFile(Orvo() + "/notes.txt", "mine\n"); },
       "Error: failed to setup orvo directory: refusing to update " + Orvo() +
           ": it is not empty and not a git repository (move it away, or empty it to clone into it)\n"},
      {"file", [&] { WriteFile(Orvo(), "mine\n"); },
       "Error: failed to setup orvo directory: refusing to set up " + Orvo() + ": it is not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty project and without a log. Otherwise the repository or the
    // notes of one case would decide the result of the next.
    fs::remove_all(project_);
    fs::remove(Log());
    MakeDirs(project_);
    c.setup();
    // A fingerprint of the project: one checksum per file, in sorted order, with files under .git
    // included. md5sum fails on directories, so its messages are dropped and the closing `true`
    // keeps the shell's status at 0. `-d '\\n'` keeps a name with spaces in one piece.
    std::string before = Shell("find . | sort | xargs -d '\\n' md5sum 2>/dev/null; true", project_);
    auto run = Init({"--force"});
    if (c.err.empty()) {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(ReadFile(Orvo() + "/orvo.yaml"), kCoreConfig);
      // A successful init fills the project, so the comparison with the state before applies to
      // the refusals only.
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Shell("find . | sort | xargs -d '\\n' md5sum 2>/dev/null; true", project_), before);
    EXPECT_EQ(GclientLog(), "");
  }
}

TEST_F(InitTest, ChromiumOnlySkipsTheCoreRepository) {
  // Without an orvo.yaml the Chromium stage has nothing to fetch, after
  // depot_tools has been set up.
  auto bare = Init({"--chromium-only"});
  EXPECT_EQ(bare.status, 1);
  // Only the end is compared, because git reports the cloning of depot_tools on stderr ahead of
  // the error.
  EXPECT_TRUE(bare.err.ends_with(
      fmt::format("Error: failed to setup Chromium: failed to load orvo.yaml: config file not found: "
                  "{}/orvo.yaml\n",
                  Orvo())))
      << bare.err;
  // The folder sign heads the stage of the core repository, so its absence shows that the stage
  // was skipped.
  EXPECT_FALSE(bare.out.contains("📁"));
  EXPECT_TRUE(fs::exists(DepotTools() + "/gclient"));

  // orvo/ exists by now, since depot_tools was cloned below it. An orvo.yaml written by hand is
  // all that the Chromium stage still lacked.
  WriteFile(Orvo() + "/orvo.yaml", std::string(kCoreConfig));
  auto run = Init({"--chromium-only"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(run.out.contains("📁"));
  // No repository came into orvo/, so the orvo.yaml in use is the one written above.
  EXPECT_FALSE(fs::exists(Orvo() + "/.git"));
  EXPECT_TRUE(GclientLog().starts_with("argv: sync --revision=140.0.7339.80\n"));
}

TEST_F(InitTest, DryRunsShowThePlanAndTouchNothing) {
  const std::string plan = "🔍 Dry run - would perform the following operations:\n";
  // Each step keeps its number when others drop out. With --chromium-only the plan reads 1, 3, 4,
  // 5, and with an existing orvo/ it starts at 2.
  const std::string create = "1. Create directory: " + Orvo() + "\n";
  const std::string clone = "2. Clone orvo-core repo into: " + Orvo() + "\n";
  const std::string rest = "3. Setup depot_tools\n4. Create .gclient file\n5. Fetch Chromium source code\n";

  EXPECT_EQ(Init({"--dry-run"}).out, Header() + plan + create + clone + rest);
  EXPECT_EQ(Init({"--dry-run", "--chromium-only"}).out, Header() + plan + create + rest);
  EXPECT_EQ(Init({"--dry-run", "--force"}).out, Header() + plan + create + clone + rest);
  // Not even src/ may be left behind by the three runs above.
  EXPECT_TRUE(fs::is_empty(project_));

  // With orvo/ in place there is nothing to create, so step 1 goes. With --chromium-only step 2
  // goes as well and the plan starts at 3.
  MakeDirs(Orvo());
  EXPECT_EQ(Init({"--dry-run"}).out, Header() + plan + clone + rest);
  auto chromium_only = Init({"--dry-run", "--chromium-only"});
  EXPECT_EQ(chromium_only.status, 0);
  EXPECT_EQ(chromium_only.out, Header() + plan + rest);
  EXPECT_EQ(chromium_only.err, "");
  EXPECT_TRUE(fs::is_empty(Orvo()));
  EXPECT_EQ(GclientLog(), "");
}

TEST_F(InitTest, EachStageReportsItsFailure) {
  struct Case {
    const char* name;
    // Appended after Init()'s defaults, so a case can replace one repository with a path that does
    // not exist, or make the stub fail.
    std::vector<std::string> env;
    std::string error;
  };
  // 128 is the status git exits with on a fatal error such as a missing repository; 3 is what
  // STUB_EXIT tells the stub to return. The gclient case has to stay last: it gets furthest, and
  // the checks after the loop look at what it left.
  const Case cases[] = {
      {"core clone",
       {"ORVO_CORE_URL=" + tmp_.Path("missing.git")},
       "failed to setup orvo directory: failed to clone orvo-browser repo: exit status 128"},
      {"depot_tools clone",
       {"ORVO_DEPOT_TOOLS_URL=" + tmp_.Path("missing.git")},
       "failed to setup depot_tools: failed to clone depot_tools: exit status 128"},
      {"gclient",
       {"STUB_EXIT=3"},
       "failed to setup Chromium: failed to fetch Chromium source: exit status 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A clone left by the case before would make init stop with "directory already exists" and not
    // reach the stage under test.
    fs::remove_all(project_ + "/src");
    fs::remove(project_ + "/.gclient");
    auto run = Init({}, c.env);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with("Error: " + c.error + "\n")) << run.err;
  }
  // What the stages before the failure did stays.
  EXPECT_TRUE(fs::exists(project_ + "/.gclient"));
  EXPECT_TRUE(fs::exists(DepotTools() + "/gclient"));
}

TEST_F(InitTest, ConfigurationWithoutTheHostOs) {
  // The new name gives this repository its own work tree and bare path, apart from the "core" that
  // SetUp() built. Init() picks it up through core_.
  core_ = MakeBareRepo("core-mac", {{"orvo.yaml",
                                     "project:\n  name: x\nbuild:\n  os:\n    darwin:\n"
                                     "      chromium_version: 1.2.3.4\n      orvo_version: 1.2.3.4\n",
                                     0644}});
  auto run = Init({});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.err.ends_with("Error: failed to setup Chromium: failed to get build configuration: "
                        "no build configuration found for target OS: linux\n"))
      << run.err;
  // The build configuration is looked up before .gclient is written, so this failure leaves none.
  EXPECT_FALSE(fs::exists(project_ + "/.gclient"));
}

TEST_F(InitTest, OrvoDirectoryCannotBeCreated) {
  // src is a file, so src/orvo cannot be made. The error names src, the part of the path that is
  // in the way. No git has run by then, which allows stderr to be compared as a whole.
  WriteFile(project_ + "/src", "a file where the source directory belongs\n");
  auto run = Init({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, fmt::format("Error: failed to setup orvo directory: failed to create directory: "
                                 "mkdir {}/src: not a directory\n",
                                 project_));
}

TEST_F(InitTest, DepotToolsFoundElsewhereIsReusedOrClonedInto) {
  // A checkout named by DEPOT_TOOLS_PATH that holds gclient is used as is.
  std::string shared = tmp_.Path("shared-depot-tools");
  WriteFile(shared + "/gn", "#!/bin/sh\n", 0755);
  // This is the recording script too, so the log tells which copy ran: that copy's directory
  // stands first in the PATH it saw.
  WriteFile(shared + "/gclient", std::string(kRecordingGclient), 0755);
  auto reused = Init({}, {"DEPOT_TOOLS_PATH=" + shared});
  ASSERT_EQ(reused.status, 0) << reused.err;
  EXPECT_TRUE(reused.out.contains("   ✅ depot_tools already exists at: " + shared + "\n")) << reused.out;
  EXPECT_FALSE(fs::exists(DepotTools()));
  EXPECT_TRUE(GclientLog().contains("PATH: " + shared + ":" + bin_ + "\n")) << GclientLog();

  // gn alone (Debian's generate-ninja puts one in /usr/bin) is no
  // depot_tools: the private copy is cloned, and the directory untouched.
  fs::remove(shared + "/gclient");
  // Without orvo/ the second init is a fresh one. The .gclient of the first run may stay, as it
  // equals what init would write again.
  fs::remove_all(project_ + "/src");
  auto cloned = Init({}, {"DEPOT_TOOLS_PATH=" + shared});
  ASSERT_EQ(cloned.status, 0) << cloned.err;
  EXPECT_TRUE(cloned.out.contains("   Cloning depot_tools to: " + DepotTools() + "\n")) << cloned.out;
  EXPECT_TRUE(fs::exists(DepotTools() + "/gclient"));
  // The clone must not have gone into the directory that DEPOT_TOOLS_PATH names.
  EXPECT_FALSE(fs::exists(shared + "/gclient"));
}

// A .gclient of the user's own is kept unless --force says otherwise; the
// refusal comes before anything is written.
TEST_F(InitTest, UsersOwnGclientNeedsForce) {
  // Differs from init's own text in the url and in the extra target_os, a setting the user would
  // lose if the file were overwritten.
  const std::string own = "solutions = [{\"name\": \"src\", \"url\": \"x\"}]\ntarget_os = [\"android\"]\n";
  WriteFile(project_ + "/.gclient", own);
  const std::string err = fmt::format(
      "Error: {}/.gclient already exists and differs from the one orvo init writes; use --force to overwrite "
      "it\n",
      project_);
  // With --chromium-only the core repository's stage is skipped, so both ways into init have to
  // make the check before they write.
  for (const auto& flags : std::vector<std::vector<std::string>>{{}, {"--chromium-only"}}) {
    auto refused = Init(flags);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, Header());
    EXPECT_EQ(refused.err, err);
  }
  EXPECT_EQ(ReadFile(project_ + "/.gclient"), own);
  // The refusal comes ahead of the first stage, so src/ has not been created.
  EXPECT_FALSE(fs::exists(project_ + "/src"));
  EXPECT_EQ(GclientLog(), "");

  auto forced = Init({"--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  // Kept as the reference for the next run, which must accept this very content without --force.
  const std::string ours = ReadFile(project_ + "/.gclient");
  EXPECT_TRUE(ours.starts_with("solutions = [\n  {\n")) << ours;

  // The same content as ours is no reason to refuse.
  fs::remove_all(project_ + "/src");
  auto again = Init({});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(project_ + "/.gclient"), ours);

  // An existing orvo/ is still what a second init without --force reports.
  WriteFile(project_ + "/.gclient", own);
  auto existing = Init({});
  EXPECT_EQ(existing.status, 1);
  EXPECT_EQ(existing.err,
            fmt::format("Error: failed to setup orvo directory: directory already exists: {}\n", Orvo()));
}

TEST_F(InitTest, StartedInsideAnExistingSourceDirectory) {
  // A src directory with Chromium's markers is found from inside it: the
  // workspace is the same as when started in the project root, and
  // gclient still runs in the root.
  MakeDirs(project_ + "/src/chrome");
  MakeDirs(project_ + "/src/content");
  // Started two levels below the project root. Header() still names project_/src/orvo, so a target
  // worked out from the current directory would fail here.
  auto run = Init({}, {}, project_ + "/src/chrome");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(Header())) << run.out;
  EXPECT_EQ(ReadFile(Orvo() + "/orvo.yaml"), kCoreConfig);
  EXPECT_TRUE(fs::exists(project_ + "/.gclient"));
  EXPECT_TRUE(GclientLog().contains("cwd: " + project_ + "\n")) << GclientLog();
}

}  // namespace
}  // namespace orvo::testing
