/*
 * Starts real child processes, mostly short shell scripts, and checks how they end, what is
 * captured from them, what they inherit and how a failed start is worded. RunProcess gives a
 * result even for a child that ends badly, and an error when the child cannot be started;
 * RunChecked turns a bad end into an error too. Tests that change signal handling or the
 * environment of this process undo it afterwards, as later tests share it.
 */
#include "base/process.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

#include "base/path.h"
#include "support/temp_dir.h"

namespace orvo::base {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Captures the two streams separately; tests adjust the returned options before the run. Arguments
// added after the script reach it as $0, $1 and so on.
ProcessOptions Shell(std::string script) {
  ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", std::move(script)};
  options.out = Output::kCapture;
  options.err = Output::kCapture;
  return options;
}

TEST(ProcessTest, ExitStatusesAndTheirTexts) {
  struct Case {
    std::string script;
    std::optional<int> code;
    std::optional<int> signal;
    std::string text;
  };
  // The shell sends the signal to itself, so the child is ended by it and has no exit code. "exit
  // 128" must stay an ordinary exit status and not be read as a signal.
  const Case cases[] = {
      {"exit 1", 1, std::nullopt, "exit status 1"},
      {"exit 128", 128, std::nullopt, "exit status 128"},
      {"kill -INT $$", std::nullopt, SIGINT, "signal: interrupt"},
      {"kill -HUP $$", std::nullopt, SIGHUP, "signal: hangup"},
      {"kill -KILL $$", std::nullopt, SIGKILL, "signal: killed"},
      {"kill -TERM $$", std::nullopt, SIGTERM, "signal: terminated"},
      {"kill -PIPE $$", std::nullopt, SIGPIPE, "signal: broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto result = RunProcess(Shell(c.script));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_FALSE(result->Success());
    EXPECT_EQ(result->exit_code, c.code);
    EXPECT_EQ(result->signal, c.signal);
    EXPECT_EQ(ExitError(*result).message(), c.text);
    auto checked = RunChecked(Shell(c.script));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), c.text);
  }
  auto ok = RunChecked(Shell("exit 0"));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->Success());
}

TEST(ProcessTest, ChildStartsWithDefaultSignalsAndEmptyMask) {
  // Blocked or ignored here, the signal must still end the child.
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &block, &old_mask), 0);
  struct sigaction ignore{};
  struct sigaction old_action{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGINT, &ignore, &old_action), 0);

  // A blocked mask and an ignored signal both survive exec. Without a reset in the child, the kill
  // would do nothing and the script would sleep and then exit with 0.
  auto term = RunProcess(Shell("kill -TERM $$; sleep 5"));
  auto intr = RunProcess(Shell("kill -INT $$; sleep 5"));

  // Undone before the assertions, because a failing one returns at once and would leave SIGINT
  // ignored and SIGTERM blocked for the tests that follow.
  sigaction(SIGINT, &old_action, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ASSERT_TRUE(term);
  ASSERT_TRUE(intr);
  EXPECT_EQ(term->signal, SIGTERM);
  EXPECT_EQ(intr->signal, SIGINT);
}

TEST(ProcessTest, CapturesLargeOutputOnBothStreams) {
  // Far more than a pipe holds, on stderr first: reading only stdout would
  // leave the child blocked forever.
  auto result = RunProcess(Shell(
      "head -c 200000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o; echo tail >&2"));
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(result->Success());
  EXPECT_EQ(result->out, std::string(300000, 'o'));
  // The last word goes to stderr after all of stdout was written, so it is there only if both
  // streams are read to their end.
  EXPECT_EQ(result->err, std::string(200000, 'e') + "tail\n");
}

TEST(ProcessTest, StreamRouting) {
  ProcessOptions merged = Shell("echo one; echo two >&2; echo three");
  // Both streams share one destination, which keeps the order of writing; two separate captures
  // could not tell that "two" came between the others.
  merged.err = Output::kWithOut;
  auto result = RunProcess(merged);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "one\ntwo\nthree\n");
  EXPECT_EQ(result->err, "");

  ProcessOptions discarded = Shell("echo kept; echo dropped >&2");
  discarded.err = Output::kDiscard;
  result = RunProcess(discarded);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "kept\n");
  EXPECT_EQ(result->err, "");

  // stdin from /dev/null: a reader sees end-of-file at once instead of
  // waiting on the test runner's terminal.
  result = RunProcess(Shell("cat; echo done"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "done\n");
}

TEST(ProcessTest, WorkingDirectoryAndEnvironment) {
  TempDir tmp;
  ProcessOptions options = Shell("pwd");
  options.working_dir = tmp.path();
  auto result = RunProcess(options);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, tmp.path() + "\n");

  // A bare name is found through the PATH of the given environment, and the
  // child sees exactly that list.
  testing::MakeDirs(tmp.Path("bin"));
  // The link gives env a name that is not expected in the usual directories, so finding it points
  // to the bin directory given below.
  ASSERT_EQ(symlink("/usr/bin/env", tmp.Path("bin/show-env").c_str()), 0);
  ProcessOptions env_options;
  env_options.program = "show-env";
  env_options.env = std::vector<std::string>{"PATH=" + tmp.Path("bin"), "ORVO_TEST=a b", "EMPTY="};
  env_options.out = Output::kCapture;
  result = RunProcess(env_options);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->out, "PATH=" + tmp.Path("bin") + "\nORVO_TEST=a b\nEMPTY=\n");
}

TEST(ProcessTest, ArgumentsPassUnchanged) {
  ProcessOptions options = Shell("printf '[%s]' \"$0\" \"$@\"");
  // The first added argument becomes $0, which is why zero is printed first. "$HOME" and the
  // quotes come out as typed because the shell does not parse arguments again.
  options.args.insert(options.args.end(), {"zero", "a b", "", "$HOME", "'q'"});
  auto result = RunProcess(options);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "[zero][a b][][$HOME]['q']");
}

TEST(ProcessTest, HandsFilesOnFromDescriptorThree) {
  // Handed in the reverse order of their numbers, which lie among the ones
  // handed out: no file may be overwritten before it is handed on.
  std::vector<int> files;
  std::string expected;
  for (int k = 0; k < 8; ++k) {
    // Close-on-exec would shut these files when the shell starts, so the child can read them only
    // if they are handed on without that flag.
    int file = ::memfd_create("handed", MFD_CLOEXEC);
    ASSERT_GE(file, 0);
    std::string text = "file " + std::to_string(k) + "\n";
    ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // Inserting in front leaves the files in the order 7 to 0. If they were opened as 3 to 10,
    // descriptor 10 has to become 3 while the old 3 is still needed as 10.
    files.insert(files.begin(), file);
    expected = text + expected;
  }
  // Opening through /proc gives a fresh offset at the start of the file; the handed descriptor
  // itself stands at the end, where the write left it.
  ProcessOptions options = Shell("for n in 3 4 5 6 7 8 9 10; do cat /proc/self/fd/$n; done");
  options.files = files;
  auto result = RunProcess(options);
  for (int file : files) ::close(file);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->err, "");
  EXPECT_EQ(result->out, expected);
}

TEST(ProcessTest, StartFailures) {
  TempDir tmp;
  WriteFile(tmp.Path("plain.txt"), "echo hi\n", 0644);
  // The literal is split because a hex escape takes in every hex digit that follows, and the E of
  // ELF is one.
  WriteFile(tmp.Path("noshebang"),
            "\x7f"
            "ELF garbage",
            0755);
  struct Case {
    std::string program;
    std::string working_dir;
    std::string text;
  };
  // A bare name fails in the search, with "exec:", and a name with a slash fails at the start,
  // with "fork/exec". A missing working directory is named itself, but a plain file in its place
  // is reported under the program's name.
  const Case cases[] = {
      {"orvo-no-such-program", "", "exec: \"orvo-no-such-program\": executable file not found in $PATH"},
      {tmp.Path("missing"), "", "fork/exec " + tmp.Path("missing") + ": no such file or directory"},
      {tmp.Path("plain.txt"), "", "fork/exec " + tmp.Path("plain.txt") + ": permission denied"},
      {tmp.Path("noshebang"), "", "fork/exec " + tmp.Path("noshebang") + ": exec format error"},
      {tmp.path(), "", "fork/exec " + tmp.path() + ": permission denied"},
      {"/bin/sh", tmp.Path("nowhere"), "chdir " + tmp.Path("nowhere") + ": no such file or directory"},
      {"/bin/sh", tmp.Path("plain.txt"), "fork/exec /bin/sh: not a directory"},
      {"", "", "exec: no command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ProcessOptions options;
    options.program = c.program;
    options.working_dir = c.working_dir;
    auto result = RunProcess(options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.text);
  }
}

TEST(ProcessTest, LookPath) {
  TempDir tmp;
  WriteFile(tmp.Path("a/tool"), "", 0644);  // not executable: skipped
  testing::MakeDirs(tmp.Path("b/tool"));    // a directory: skipped
  WriteFile(tmp.Path("c/tool"), "#!/bin/sh\n", 0755);
  WriteFile(tmp.Path("d/tool"), "#!/bin/sh\n", 0755);
  // The "::" puts an empty entry before c, which must not end the search. Both c and d hold a
  // usable tool, and the earlier one wins.
  std::string path = tmp.Path("a") + ":" + tmp.Path("b") + "::" + tmp.Path("c") + ":" + tmp.Path("d");

  auto found = LookPath("tool", path);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, tmp.Path("c/tool"));

  EXPECT_EQ(LookPath("tool", "").error().message(), "exec: \"tool\": executable file not found in $PATH");
  EXPECT_EQ(LookPath("other", path).error().message(), "exec: \"other\": executable file not found in $PATH");
  // A hit through a relative entry depends on where the child starts.
  auto relative = Rel(*Getwd(), tmp.Path("c"));
  ASSERT_TRUE(relative);
  // The search does not go on to d, although a usable tool is there: the hit through the relative
  // entry ends it with an error.
  EXPECT_EQ(LookPath("tool", *relative + ":" + tmp.Path("d")).error().message(),
            "exec: \"tool\": cannot run executable found relative to current directory");

  // A name with a slash is not searched for, so the empty PATH does not matter and the error gives
  // the file's own problem.
  EXPECT_EQ(*LookPath(tmp.Path("d/tool"), ""), tmp.Path("d/tool"));
  EXPECT_EQ(LookPath(tmp.Path("a/tool"), "").error().message(),
            "exec: \"" + tmp.Path("a/tool") + "\": permission denied");
}

TEST(ProcessTest, EnvironIsOurs) {
  // The value has an "=" of its own, so the entry must keep everything after the first one.
  setenv("ORVO_PROCESS_TEST", "x=y", 1);
  auto entries = Environ();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "ORVO_PROCESS_TEST=x=y"), entries.end());
  unsetenv("ORVO_PROCESS_TEST");
}

}  // namespace
}  // namespace orvo::base
