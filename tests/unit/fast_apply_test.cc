#include "patch/fast_apply.h"

#include <gtest/gtest.h>

#include "patch/apply.h"
#include "unit/patch_world_fixture.h"

namespace orvo::patch {
namespace {

// What one ApplyPatches run did: its output, its result, the tree after it.
struct Outcome {
  std::string output;
  std::string status;
  std::string tree;
};

// Each instance covers a block of seeds, so that ctest can spread them.
constexpr unsigned kSeedsPerBlock = 5;

class BatchedApplyTest : public orvo::testing::PatchWorldTest,
                         public ::testing::WithParamInterface<unsigned> {
 protected:
  Outcome Run(bool batched, const std::string& platform) {
    auto captured = Capture([&] {
      if (batched) return ApplyPatches(cfg_, platform, false, false);
      GitChecker oneByOne(cfg_);
      return ApplyPatches(cfg_, platform, false, false, oneByOne);
    });
    return {captured.output, Describe(captured.status), TreeState()};
  }

  // Runs both ways from the snapshot `from`; leaves the tree as both left it.
  void Compare(const std::string& from, const std::string& platform, const std::string& round) {
    Restore(from);
    Outcome reference = Run(false, platform);
    Restore(from);
    Outcome batched = Run(true, platform);
    EXPECT_EQ(batched.status, reference.status) << round;
    EXPECT_EQ(batched.output, reference.output) << round;
    EXPECT_EQ(batched.tree, reference.tree) << round;
  }
};

TEST_P(BatchedApplyTest, SameLinesErrorsAndTreeAsOneRunPerQuestion) {
  for (unsigned seed = GetParam() * kSeedsPerBlock; seed < (GetParam() + 1) * kSeedsPerBlock;
       ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BuildWorld(seed);
    std::string platform = seed % 4 == 3 ? "windows" : "linux";
    Snapshot("fresh");
    Compare("fresh", platform, "fresh tree");
    // Again on the tree the first run left: mostly applied patches now.
    Snapshot("after");
    Compare("after", platform, "second run");
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed << " differs; rerun with ORVO_KEEP_TEST_DIRS=1 to inspect "
                    << tmp_.path();
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BatchedApplyTest, ::testing::Range(0u, 12u));

}  // namespace
}  // namespace orvo::patch
