#include "base/lock.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::base {
namespace {

TEST(DirectoryLockTest, OneHolderAtATimeAndFreeOnceReleased) {
  testing::TempDir dir;
  auto first = DirectoryLock::TryAcquire(dir.path());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->held());
  // A second open of the directory is another holder, as in another process.
  auto second = DirectoryLock::TryAcquire(dir.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().holder, ::getpid());
  {
    DirectoryLock released = std::move(*first);
  }
  EXPECT_TRUE(DirectoryLock::TryAcquire(dir.path()));
  // Where nothing can be locked, the work goes on unlocked.
  auto nowhere = DirectoryLock::TryAcquire(dir.Path("missing"));
  ASSERT_TRUE(nowhere);
  EXPECT_FALSE(nowhere->held());
}

TEST(DirectoryLockTest, HolderIsReadFromTheLockListing) {
  const std::string listing =
      "1: POSIX  ADVISORY  WRITE 11 08:01:77 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 22 08:01:99 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 33 08:01:77 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 44 fd:1a:77 0 EOF\n";
  EXPECT_EQ(FlockHolderIn(listing, makedev(0xfd, 0x1a), 77), 44);
  EXPECT_EQ(FlockHolderIn(listing, makedev(8, 1), 99), 22);
  EXPECT_EQ(FlockHolderIn(listing, makedev(8, 1), 77), std::nullopt);
}

}  // namespace
}  // namespace orvo::base
