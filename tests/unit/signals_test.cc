/*
 * Checks that TerminalSignalsIgnored ignores SIGINT and SIGQUIT while it lives and puts the
 * earlier SIGINT handler back afterwards.
 */
#include "base/signals.h"

#include <gtest/gtest.h>

namespace orvo::base {
namespace {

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
  // Read after the inner block has closed, so the destructor has already run.
  struct sigaction after{};
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace orvo::base
