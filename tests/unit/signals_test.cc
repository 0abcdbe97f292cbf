#include "base/signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::base {
namespace {

namespace fs = std::filesystem;
using orvo::testing::TempDir;

TEST(TemporaryFileTest, GoneUnlessReleased) {
  TempDir tmp;
  std::string kept;
  {
    TemporaryFile dropped(tmp.Path("a.tmp-XXXXXX"));
    ASSERT_GE(dropped.fd(), 0);
    EXPECT_TRUE(fs::exists(dropped.path()));
    TemporaryFile released(tmp.Path("b.tmp-XXXXXX"));
    kept = released.path();
    released.Release();
  }
  EXPECT_EQ(fs::directory_iterator(tmp.path())->path().string(), kept);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

  TemporaryFile failed(tmp.Path("missing/c.tmp-XXXXXX"));
  EXPECT_EQ(failed.fd(), -1);
  EXPECT_EQ(failed.error(), ENOENT);
}

// In a child process: a signal that ends it removes the temporary file it
// holds, and still ends it by that signal.
TEST(TemporaryFileTest, RemovedWhenASignalEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    TempDir tmp;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TemporaryFile file(tmp.Path("x.tmp-XXXXXX"));
      ::raise(sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << sig;
  }
}

TEST(TerminalSignalsIgnoredTest, IgnoresWhileAliveAndRestores) {
  struct sigaction before{};
  ::sigaction(SIGINT, nullptr, &before);
  {
    TerminalSignalsIgnored ignored;
    struct sigaction now{};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGQUIT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::raise(SIGINT);  // would end the test binary otherwise
  }
  struct sigaction after{};
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace orvo::base
