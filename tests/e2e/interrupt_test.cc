// Interrupts, end to end. orvo runs in a process group of its own, as a
// command typed at a terminal does, and the signal goes to the whole group.
//
// 1. At random moments while orvo sync rewrites orvo.yaml, orvo install
//    copies itself and orvo patch generate writes patches, SIGINT or
//    SIGTERM: afterwards every file is its old or its new version, never a
//    part, and no temporary file is left beside it.
// 2. While a foreground child (gn, gclient, the browser) runs, Ctrl-C and
//    Ctrl-\ end the child, not orvo, which reports how the child ended.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/workspace.h"

extern char** environ;

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;

struct Ended {
  int status = -1;  // exit status, or 128 + the signal that ended orvo
  std::string out;
  std::string err;
};

// orvo with `args`, started in `cwd` as the leader of a new process group.
// With `report`, orvo and its children inherit the writing end of a pipe
// as descriptor 3, where a stub can say that it runs (ReadReport).
class Started {
 public:
  Started(const Workspace& ws, const std::vector<std::string>& args, const std::string& cwd,
          const std::vector<std::string>& env = {}, bool report = false)
      : out_(ws.root() + "/../run.out"), err_(ws.root() + "/../run.err") {
    RunOptions options;
    options.env = env;
    std::vector<std::string> environment = ScrubbedEnvironment(ws.home(), options);
    std::vector<char*> envp;
    envp.reserve(environment.size());
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = OrvoBinary();
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size());
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    int ends[2] = {-1, -1};
    if (report) {
      if (::pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
      report_ = ends[0];
      // dup2 leaves the copy open across exec.
      posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // From here on only orvo and its children hold the writing end.
    if (ends[1] >= 0) ::close(ends[1]);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start orvo: " << std::strerror(rc);
      pid_ = -1;
    }
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      Wait();
    }
    if (report_ >= 0) ::close(report_);
  }

  // The first line written to descriptor 3, or less than a line once no
  // process holds it any more: a stub that never ran cannot keep the test
  // waiting, and no clock decides when to stop waiting.
  std::string ReadReport() const {
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
      ssize_t n = ::read(report_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      line.push_back(c);
    }
    return line;
  }

  // To orvo and everything it started, as the terminal sends it.
  void SignalGroup(int sig) const {
    if (pid_ > 0) ::kill(-pid_, sig);
  }

  Ended Wait() {
    Ended ended;
    if (pid_ <= 0) return ended;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended.out = ReadFile(out_);
    ended.err = ReadFile(err_);
    return ended;
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int report_ = -1;
};

// Entries of `dir` whose names the atomic replacement gives its temporary
// files.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.find(".orvo-tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

std::chrono::microseconds Elapsed(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since);
}

// Runs `args` once without a signal to learn how long it takes, then
// until `rounds` runs for each of SIGINT and SIGTERM have been cut short by
// that signal, sent at a random moment within that time; `reset` puts the
// old files back before every run and `check` judges the files after it.
// A run that ends well (status 0) before its signal arrives was not cut
// and does not count: the next moment is drawn from half the time, so that
// a machine whose load changes still yields the cuts.
void InterruptAtRandom(const Workspace& ws, const std::vector<std::string>& args, const std::string& cwd,
                       const std::function<void()>& reset, const std::function<void(int round)>& check,
                       int rounds = 8) {
  reset();
  auto start = std::chrono::steady_clock::now();
  Ended whole = Started(ws, args, cwd).Wait();
  auto duration = Elapsed(start);
  ASSERT_EQ(whole.status, 0) << whole.err;
  check(-1);

  std::mt19937 random(20240501);
  long window = std::max<long>(1, duration.count());
  int cut = 0, uncut = 0;
  for (int sig : {SIGINT, SIGTERM}) {
    for (int round = 0; round < rounds && uncut < 4 * rounds;) {
      reset();
      Started run(ws, args, cwd);
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<long>(0, window)(random)));
      run.SignalGroup(sig);
      Ended ended = run.Wait();
      SCOPED_TRACE(
          fmt::format("round {} with signal {}: status {}\n{}", round, sig, ended.status, ended.err));
      EXPECT_TRUE(ended.status == 0 || ended.status == 1 || ended.status == 128 + sig) << ended.status;
      check(round);
      if (ended.status == 0) {
        ++uncut;
        window = std::max<long>(1, window / 2);
        continue;
      }
      ++cut;
      ++round;
    }
  }
  EXPECT_EQ(cut, 2 * rounds) << uncut << " runs ended before their signal";
}

// kMinimalConfig with enough GN arguments that rewriting it takes a while.
std::string BigConfig() {
  std::string text = std::string(kMinimalConfig);
  for (int i = 0; i < 4000; ++i) text += fmt::format("        arg_{}: \"value {}\"\n", i, i);
  return text;
}

TEST(InterruptTest, SyncRewritesOrvoYamlWholeOrNotAtAll) {
  Workspace ws(BigConfig());
  ws.AddRecordingTool("gclient", kMoveCheckoutToRevision);
  ws.CommitAll("depot_tools");
  const std::string original = BigConfig();
  const std::string checkout = ws.Read("chrome/VERSION");
  std::string rewritten_new, rewritten_old;

  InterruptAtRandom(
      ws, {"sync", "--version=141.0.7390.54", "--force"}, ws.src(),
      [&] {
        ws.WriteConfig(original);
        ws.Write("chrome/VERSION", checkout);
      },
      [&](int round) {
        std::string now = ws.Read("orvo/orvo.yaml");
        if (round < 0) {
          rewritten_new = now;
          // The pin put back after a failed sync, as the rewrite writes it.
          rewritten_old = now;
          size_t at = rewritten_old.find("141.0.7390.54");
          rewritten_old.replace(at, 13, "140.0.7339.80");
          return;
        }
        EXPECT_TRUE(now == original || now == rewritten_new || now == rewritten_old)
            << "orvo.yaml is " << now.size() << " bytes: " << now.substr(0, 200);
        EXPECT_EQ(Leftovers(ws.orvo()), std::vector<std::string>{});
      });
}

TEST(InterruptTest, InstallCopiesWholeOrNotAtAll) {
  Workspace ws;
  const std::string installed = ws.home() + "/bin/orvo";
  const std::string old_copy = "#!/bin/sh\necho 'orvo version 0.0.1 (old copy)'\n";
  const std::string binary = ReadFile(OrvoBinary());

  InterruptAtRandom(
      ws, {"install", "--force"}, ws.root(),
      [&] {
        fs::remove_all(ws.home() + "/bin");
        WriteFile(installed, old_copy, 0755);
      },
      [&](int) {
        std::string now = ReadFile(installed);
        EXPECT_TRUE(now == old_copy || now == binary) << "the installed file has " << now.size() << " bytes";
        EXPECT_EQ(Leftovers(ws.home() + "/bin"), std::vector<std::string>{});
      });
}

TEST(InterruptTest, PatchGenerateWritesEachPatchWholeOrNotAtAll) {
  Workspace ws;
  constexpr int kFiles = 16;
  auto name = [](int i) { return fmt::format("chrome/browser/file_{:02}.cc", i); };
  auto patch = [](int i) { return fmt::format("orvo/patches/chrome_browser_file_{:02}.cc.patch", i); };
  for (int i = 0; i < kFiles; ++i) ws.Write(name(i), fmt::format("// file {}\nint value = {};\n", i, i));
  ws.CommitAll();
  std::vector<std::string> old_patches, new_patches;
  for (int i = 0; i < kFiles; ++i) {
    ws.Write(name(i), fmt::format("// file {}\nint value = {};\n", i, -i));
    old_patches.push_back(ws.Git({"diff", "--full-index", name(i)}));
    ws.Write(name(i), fmt::format("// file {} by orvo\nint value = {};\n", i, 1000 + i));
    new_patches.push_back(ws.Git({"diff", "--full-index", name(i)}));
  }

  InterruptAtRandom(
      ws, {"patch", "generate"}, ws.src(),
      [&] {
        for (int i = 0; i < kFiles; ++i) ws.Write(patch(i), old_patches[static_cast<size_t>(i)]);
      },
      [&](int) {
        for (int i = 0; i < kFiles; ++i) {
          std::string now = ws.Read(patch(i));
          EXPECT_TRUE(now == old_patches[static_cast<size_t>(i)] ||
                      now == new_patches[static_cast<size_t>(i)])
              << patch(i) << ":\n"
              << now;
        }
        EXPECT_EQ(Leftovers(ws.orvo() + "/patches"), std::vector<std::string>{});
      });
}

// A stub that says on descriptor 3 that it has started, then waits to be
// interrupted.
constexpr std::string_view kWaitingStub =
    "ulimit -c 0\n"
    "echo started >&3\n"
    "exec sleep 30";

struct ForegroundCase {
  std::string name;
  std::string tool;  // the depot tool that waits, or "" for the browser
  std::vector<std::string> args;
  int sig;
  std::string err;
  int status = 1;  // a writer (sync) stops as the signal asks: 128 + it
};

class ForegroundChildTest : public ::testing::TestWithParam<ForegroundCase> {};

TEST_P(ForegroundChildTest, OrvoOutlivesTheChildAndReportsIt) {
  const ForegroundCase& c = GetParam();
  Workspace ws;
  if (c.tool.empty()) {
    ws.AddRecordingTool("gn");
    WriteFile(ws.src() + "/out/Release/orvo", "#!/bin/sh\n" + std::string(kWaitingStub) + "\n", 0755);
  } else {
    ws.AddRecordingTool("gn");
    ws.AddDepotTool(c.tool, kWaitingStub);
  }
  ws.CommitAll("tools");

  Started run(ws, c.args, ws.src(), {}, /*report=*/true);
  ASSERT_EQ(run.ReadReport(), "started\n");
  run.SignalGroup(c.sig);
  Ended ended = run.Wait();

  EXPECT_EQ(ended.status, c.status) << ended.err;
  EXPECT_EQ(ended.err, c.err);
  // A sync whose gclient was interrupted puts the old pin back.
  if (c.args.front() == "sync") {
    EXPECT_NE(ws.Read("orvo/orvo.yaml").find("chromium_version: 140.0.7339.80"), std::string::npos);
    EXPECT_NE(ended.out.find("❌ Sync failed, rolling back orvo.yaml...\n"), std::string::npos) << ended.out;
  }
}

void PrintTo(const ForegroundCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ForegroundChildTest,
    ::testing::Values(ForegroundCase{"gn_interrupted",
                                     "gn",
                                     {"build", "release"},
                                     SIGINT,
                                     "Error: GN gen failed: signal: interrupt\n"},
                      ForegroundCase{"autoninja_quit",
                                     "autoninja",
                                     {"build", "release"},
                                     SIGQUIT,
                                     "Error: ninja build failed: signal: quit\n"},
                      ForegroundCase{
                          "gclient_interrupted",
                          "gclient",
                          {"sync", "--version=141.0.7390.54", "--force"},
                          SIGINT,
                          "Error: failed to sync Chromium: gclient sync failed: signal: interrupt\n",
                          128 + SIGINT},
                      ForegroundCase{"browser_interrupted",
                                     "",
                                     {"run", "release"},
                                     SIGINT,
                                     "Error: orvo Browser exited with error: signal: interrupt\n"},
                      ForegroundCase{"depot_tool_interrupted",
                                     "gclient",
                                     {"depot", "gclient", "sync"},
                                     SIGINT,
                                     "Error: gclient exited with code -1\n"}),
    [](const ::testing::TestParamInfo<ForegroundCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orvo::testing
