// `orvo install` with HOME in a throw-away directory: fresh installs,
// upgrades and refusals, --force, --move, --check-path, the PATH report
// and the installation test, and never damaging a copy that is in use.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/buildinfo.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

// POSIX leaves it to the program to declare environ. posix_spawn takes the child's environment as
// an argument, and the test hands over its own.
extern char** environ;

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;

// The line `orvo --version` prints, put together from the build information linked into this test,
// so it follows the version, commit and date of the build.
std::string VersionOutput() {
  return fmt::format("orvo version {} (commit: {}, built: {})\n", settings::Version(), settings::GitCommit(),
                     settings::BuildDate());
}

// What install prints when `bin` is not on PATH. It starts with an empty line, so it can follow
// the success line directly.
std::string PathInstructions(const std::string& bin) {
  return fmt::format(
      "\n⚠️  {0} is not in your PATH\n"
      "To use 'orvo' from anywhere, add it to your PATH:\n"
      "\n📋 macOS Instructions:\n"
      "Add this line to your shell profile:\n"
      "export PATH=\"$PATH:{0}\"\n"
      "\nFor different shells:\n"
      "- Bash: ~/.bash_profile or ~/.bashrc\n"
      "- Zsh: ~/.zshrc\n"
      "- Fish: ~/.config/fish/config.fish\n"
      "\nThen restart your terminal or run: source ~/.zshrc\n"
      "⚠️  Warning: PATH configuration needed\n",
      bin);
}

// The names in a directory, sorted because the iterator gives them in no fixed order. Comparing
// the whole list with {"orvo"} also catches a temporary file left beside the installed copy.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `program` in place of the built binary, for tests in which it matters where the running
// file lies.
RunOptions WithProgram(const std::string& program) {
  RunOptions options;
  options.program = program;
  return options;
}

// Sets PATH as given. Orvo() sees the entry and then leaves out its own.
RunOptions WithPath(const std::string& path) {
  RunOptions options;
  options.env = {"PATH=" + path};
  return options;
}

// Tells whether a file was replaced: a copy renamed into place brings another inode, even when its
// content is the same.
ino_t Inode(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

class InstallCommandTest : public ::testing::Test {
 protected:
  // Runs orvo (or `options.program`) in the temp dir with PATH limited to
  // a directory of our own unless the test sets it.
  RunResult Orvo(const std::vector<std::string>& args, RunOptions options = {}) {
    // An empty value counts as set too: "PATH=" has the prefix, so a test can run with an empty
    // search path.
    bool has_path = false;
    for (const std::string& entry : options.env) has_path = has_path || entry.starts_with("PATH=");
    if (!has_path) options.env.push_back("PATH=" + tools_);
    return RunOrvo(args, temp_.path(), home_, options);
  }

  // An installed "orvo" that answers --version with `version` and notes
  // each run in the file ran-installed.
  void InstallStub(const std::string& version, const std::string& extra = "") {
    // `extra` is shell text placed after the version line. The file ran_ comes into being only
    // when this script is run, so its absence proves that the installed copy was left alone.
    WriteFile(installed_,
              fmt::format("#!/bin/sh\necho run >> '{}'\necho 'orvo version {} (commit: 0000000, built: "
                          "2020-01-01T00:00:00Z)'\n{}\n",
                          ran_, version, extra),
              0755);
  }

  // Compares all the bytes, so a stub or half a copy does not pass.
  bool InstalledIsBuiltBinary() { return ReadFile(installed_) == ReadFile(OrvoBinary()); }

  // What a successful copy prints after its version lines.
  std::string Installed() {
    // Holds for runs where bin_ is not on PATH. The version near the end is printed by the copy
    // just installed, which install runs as its test.
    return fmt::format("✅ Orvo CLI installed successfully to {}\n", installed_) + PathInstructions(bin_) +
           "\n🧪 Testing installation...\n"
           "Version output: " +
           VersionOutput() + "✅ Installation test passed!\n";
  }

  // The members are initialised in the order they stand in and each path is built from those above
  // it, so temp_ has to come first and home_ before bin_. None of the directories exists yet; a
  // test creates what it needs.
  TempDir temp_;
  std::string home_ = temp_.Path("home");
  std::string bin_ = home_ + "/bin";
  std::string installed_ = bin_ + "/orvo";
  std::string tools_ = temp_.Path("tools");
  std::string ran_ = temp_.Path("ran-installed");
};

TEST_F(InstallCommandTest, FreshInstallCopiesTheRunningBinary) {
  MakeDirs(tools_);
  auto run = Orvo({"install"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n" + Installed());
  EXPECT_TRUE(InstalledIsBuiltBinary());
  struct stat built, copy;
  ASSERT_EQ(::stat(OrvoBinary().c_str(), &built), 0);
  ASSERT_EQ(::stat(installed_.c_str(), &copy), 0);
  // The mask keeps the permission bits and the setuid, setgid and sticky bits, and drops the file
  // type.
  EXPECT_EQ(copy.st_mode & 07777, built.st_mode & 07777);
  // A temporary file used for the copy must be gone by now.
  EXPECT_EQ(Entries(bin_), std::vector<std::string>{"orvo"});
}

TEST_F(InstallCommandTest, ComparesWithTheInstalledVersion) {
  struct Case {
    std::string installed;
    std::string version_lines;
    bool replaced;
  };
  // The running version is 0.1.1. Against it 0.1.0 is older and is replaced; an equal version is
  // reported as up to date but still replaced, since the stub is another file. 0.2.0 is newer and
  // stays, and so does 0.10.0, whose middle number is 10 and not 1.
  const Case cases[] = {
      {"0.1.0", "Upgrading Orvo CLI from 0.1.0 to 0.1.1...\n", true},
      {"0.1.1", "Orvo CLI is already up to date (0.1.1)\n", true},
      {"0.2.0", "", false},
      {"0.10.0", "", false},
  };
  // The table is written for this version. With another one the cases would mean something else,
  // so the test stops here.
  ASSERT_EQ(settings::Version(), "0.1.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    // Written again for each case, because the case before may have replaced the stub with the
    // real binary.
    InstallStub(c.installed);
    auto run = Orvo({"install"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (c.replaced) {
      EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n" + c.version_lines + Installed());
      EXPECT_TRUE(InstalledIsBuiltBinary());
    } else {
      // Leaving a newer copy alone is no failure: the message goes to stdout and the status is 0.
      EXPECT_EQ(run.out, fmt::format("🔧 Installing Orvo CLI...\n"
                                     "⚠️  Newer version of Orvo CLI already exists at {}\n"
                                     "Version: {}\n"
                                     "Installer Version: 0.1.1\n"
                                     "Use --force to reinstall\n",
                                     installed_, c.installed));
      EXPECT_FALSE(InstalledIsBuiltBinary());
    }
  }
}

TEST_F(InstallCommandTest, AnInstalledCopyWithoutAVersionBlocksTheInstall) {
  struct Case {
    std::string script;
    std::string cause;
  };
  // Three ways to get no version: output that does not parse, a good version line followed by a
  // failing exit status, and a file the kernel cannot execute. The last string is split after \x7f
  // because the E of ELF is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"#!/bin/sh\necho garbage\n", "failed to parse version from output: garbage"},
      {"#!/bin/sh\necho 'orvo version 9.9.9'\nexit 3\n", "exit status 3"},
      {std::string("\x7f"
                   "ELF\x01\x01\x01 half a program"),
       "fork/exec " + installed_ + ": exec format error"},
  };
  for (const Case& c : cases) {
    WriteFile(installed_, c.script, 0755);
    auto run = Orvo({"install"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n");
    // The way out is named.
    EXPECT_EQ(run.err, "Error: failed to get old version: " + c.cause + " (the copy at " + installed_ +
                           " does not work; use --force to replace it)\n");
    // The broken copy stays as it was until the user passes --force.
    EXPECT_EQ(ReadFile(installed_), c.script);
  }
}

TEST_F(InstallCommandTest, ForceReplacesWithoutRunningTheInstalledCopy) {
  for (const std::string flag : {"--force", "-f"}) {
    // 9.9.9 is newer than the running version, so without the flag install would stop here.
    InstallStub("9.9.9");
    auto run = Orvo({"install", flag});
    EXPECT_EQ(run.status, 0) << run.err;
    // No version line comes between the heading and the result, since the old copy is not asked
    // for its version.
    EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n" + Installed());
    EXPECT_TRUE(InstalledIsBuiltBinary());
    EXPECT_FALSE(fs::exists(ran_)) << flag;
  }
}

TEST_F(InstallCommandTest, ReplacesACopyThatIsRunning) {
  // A running executable cannot be opened for writing ("text file busy");
  // the new copy must take its place by rename instead. posix_spawn returns
  // once the child runs the program, so the copy runs from here on, however
  // slow the machine.
  WriteFile(installed_, ReadFile("/bin/sleep"), 0755);
  // posix_spawn wants pointers to writable characters, so the arguments live in strings of their
  // own. With "infinity" the copy of sleep runs until it is killed.
  std::string arg0 = installed_, arg1 = "infinity";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, installed_.c_str(), nullptr, nullptr, argv, environ), 0);
  // This link names the file a process runs from. The kernel adds " (deleted)" once that file no
  // longer has its name.
  const std::string exe = fmt::format("/proc/{}/exe", pid);
  EXPECT_EQ(fs::read_symlink(exe), installed_);

  auto run = Orvo({"install", "--force"});
  // It ran all along, from the file that was renamed over.
  EXPECT_EQ(fs::read_symlink(exe).string(), installed_ + " (deleted)");
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n" + Installed());
  EXPECT_TRUE(InstalledIsBuiltBinary());
}

TEST_F(InstallCommandTest, TheInstalledCopyInstallingItselfChangesNothing) {
  ASSERT_EQ(Orvo({"install"}).status, 0);
  ino_t before = Inode(installed_);
  struct Case {
    std::vector<std::string> args;
    std::string version_line;
  };
  // With --move the source and the target are the same file here; removing the source after an
  // install would take away the only copy. --force prints no version line.
  const Case cases[] = {
      {{"install"}, "Orvo CLI is already up to date (0.1.1)\n"},
      {{"install", "--force"}, ""},
      {{"install", "--move"}, "Orvo CLI is already up to date (0.1.1)\n"},
  };
  for (const Case& c : cases) {
    auto run = Orvo(c.args, WithProgram(installed_));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n" + c.version_line +
                           fmt::format("✅ Orvo CLI is already installed at {}\n", installed_));
    // The same inode shows that the file was not even replaced by an equal copy.
    EXPECT_EQ(Inode(installed_), before);
    EXPECT_TRUE(InstalledIsBuiltBinary());
    EXPECT_EQ(Entries(bin_), std::vector<std::string>{"orvo"});
  }
}

TEST_F(InstallCommandTest, MoveTakesTheBinaryAwayFromItsPlace) {
  // --move removes the program it runs from, so the test works on a copy and leaves the built
  // binary for the other tests.
  std::string download = temp_.Path("download/orvo");
  WriteFile(download, ReadFile(OrvoBinary()), 0755);
  InstallStub("0.1.0");
  auto run = Orvo({"install", "--move"}, WithProgram(download));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\nUpgrading Orvo CLI from 0.1.0 to 0.1.1...\n" + Installed());
  EXPECT_FALSE(fs::exists(download));
  EXPECT_TRUE(InstalledIsBuiltBinary());
}

TEST_F(InstallCommandTest, MoveAcrossFileSystemsCopiesThenRemoves) {
  // /dev/shm is a memory file system, apart from the temp directory.
  struct stat shm, tmp;
  // A rename works only within one file system, so the test needs two that differ in st_dev. The
  // stat calls stand first: || stops at the first one that fails, and the device numbers are not
  // read unless both succeeded.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(temp_.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  }
  // mkdtemp writes the chosen name over the X's, so it needs an array it may change.
  char pattern[] = "/dev/shm/orvo-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string elsewhere = pattern;
  std::string download = elsewhere + "/orvo";
  WriteFile(download, ReadFile(OrvoBinary()), 0755);
  auto run = Orvo({"install", "--move"}, WithProgram(download));
  fs::remove_all(elsewhere);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n" + Installed());
  EXPECT_FALSE(fs::exists(download));
  EXPECT_TRUE(InstalledIsBuiltBinary());
  EXPECT_EQ(Entries(bin_), std::vector<std::string>{"orvo"});
}

TEST_F(InstallCommandTest, ReportsWhetherTheBinDirectoryIsOnPath) {
  auto on_path = Orvo({"install"}, WithPath("/nowhere:" + bin_));
  EXPECT_EQ(on_path.status, 0) << on_path.err;
  EXPECT_EQ(on_path.out, fmt::format("🔧 Installing Orvo CLI...\n"
                                     "✅ Orvo CLI installed successfully to {0}\n"
                                     "✅ {1} is already in your PATH\n"
                                     "\n🧪 Testing installation...\n"
                                     "Version output: {2}"
                                     "✅ Installation test passed!\n",
                                     installed_, bin_, VersionOutput()));

  // The same directory spelt with a trailing "/" counts; a "~" that no
  // shell expanded does not.
  for (const std::string& path : {bin_ + "/", "/nowhere:" + bin_ + "/."}) {
    // The first install left a copy in place; --force replaces it without a version line.
    auto run = Orvo({"install", "--force"}, WithPath(path));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr("✅ " + bin_ + " is already in your PATH\n")) << path;
  }
  // The empty string gives "PATH=", an empty search path. Orvo() takes it as set and does not add
  // tools_.
  for (const std::string& path : {std::string("~/bin"), std::string()}) {
    auto run = Orvo({"install", "--force"}, WithPath(path));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n" + Installed()) << path;
  }
}

TEST_F(InstallCommandTest, CheckPathReportsWithoutCreatingAnything) {
  MakeDirs(tools_);
  auto missing = Orvo({"install", "--check-path"});
  EXPECT_EQ(missing.status, 0) << missing.err;
  EXPECT_EQ(missing.err, "");
  EXPECT_EQ(missing.out,
            "🔍 Checking if orvo is in PATH...\n"
            "❌ Orvo CLI is not in your PATH\n"
            "📦 Orvo CLI is not installed. Run 'orvo install' to install it.\n");
  // Even home_ is missing, so the check has created no directory on its way.
  EXPECT_FALSE(fs::exists(home_));

  InstallStub("0.1.1");
  auto off_path = Orvo({"install", "-p"});
  EXPECT_EQ(off_path.status, 0) << off_path.err;
  EXPECT_EQ(off_path.out, fmt::format("🔍 Checking if orvo is in PATH...\n"
                                      "❌ Orvo CLI is not in your PATH\n"
                                      "📁 Found orvo at {}\n"
                                      "Run 'orvo install' to get PATH setup instructions\n",
                                      installed_));
  // The copy off PATH is reported by its place alone and not run.
  EXPECT_FALSE(fs::exists(ran_));
}

TEST_F(InstallCommandTest, CheckPathRunsTheCopyFoundOnPath) {
  std::string found = tools_ + "/orvo";
  // Writes to both streams: the report must show stdout and, after it, stderr.
  WriteFile(found, "#!/bin/sh\necho 'orvo version 7.7.7'\necho 'note on stderr' >&2\n", 0755);
  auto run = Orvo({"install", "--check-path"}, WithPath("/nowhere:" + tools_));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, fmt::format("🔍 Checking if orvo is in PATH...\n"
                                 "✅ Orvo CLI found in PATH at: {}\n"
                                 "Version: orvo version 7.7.7\nnote on stderr\n",
                                 found));

  WriteFile(found, "#!/bin/sh\nexit 3\n", 0755);
  // PATH is not given here, so Orvo() sets it to tools_, the directory that holds this copy. A
  // copy that fails to tell its version leads to a warning and not to an error status.
  auto failing = Orvo({"install", "--check-path"});
  EXPECT_EQ(failing.status, 0) << failing.err;
  EXPECT_EQ(failing.out, fmt::format("🔍 Checking if orvo is in PATH...\n"
                                     "✅ Orvo CLI found in PATH at: {}\n"
                                     "⚠️  Warning: Failed to get version: exit status 3\n",
                                     found));
  EXPECT_FALSE(fs::exists(home_));
}

TEST_F(InstallCommandTest, FailsWhenTheInstallDirectoryIsUnusable) {
  RunOptions without_home;
  // Takes out the HOME that the test runner would otherwise set to home_.
  without_home.unset = {"HOME"};
  auto no_home = Orvo({"install"}, without_home);
  EXPECT_EQ(no_home.status, 1);
  EXPECT_EQ(no_home.out, "🔧 Installing Orvo CLI...\n");
  EXPECT_EQ(no_home.err, "Error: failed to determine install directory: $HOME is not defined\n");

  // A file now stands where the home directory belongs, so bin cannot be made below it. The error
  // names both: the directory that was wanted and, after mkdir, the path that stands in the way.
  WriteFile(home_, "not a directory\n");
  auto blocked = Orvo({"install"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.out, "🔧 Installing Orvo CLI...\n");
  EXPECT_EQ(blocked.err,
            fmt::format("Error: failed to create install directory {0}: mkdir {1}: not a directory\n", bin_,
                        home_));
  EXPECT_EQ(ReadFile(home_), "not a directory\n");
}

TEST_F(InstallCommandTest, AFailedCopyLeavesWhatWasInstalled) {
  // This makes installed_ a directory with a file in it. A file cannot be renamed over a
  // directory, so the install fails at its last step, after the copy has been written.
  WriteFile(installed_ + "/keep", "kept\n");
  auto run = Orvo({"install", "--force"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "🔧 Installing Orvo CLI...\n");
  EXPECT_TRUE(run.err.starts_with("Error: failed to copy current binary to install path: rename "))
      << run.err;
  EXPECT_TRUE(run.err.ends_with(": is a directory\n")) << run.err;
  // The copy that could not be put in place must have been cleared away.
  EXPECT_EQ(Entries(bin_), std::vector<std::string>{"orvo"});
  EXPECT_EQ(ReadFile(installed_ + "/keep"), "kept\n");
}

}  // namespace
}  // namespace orvo::testing
