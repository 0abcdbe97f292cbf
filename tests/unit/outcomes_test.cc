#include "outcomes/outcomes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvo::outcomes {
namespace {

std::vector<std::string> Summary() {
  std::vector<std::string> out;
  for (const auto& o : outcomes::All()) out.push_back(o.kind + ":" + o.name + ":" + o.result);
  return out;
}

TEST(OutcomesTest, LaterWordsReplaceEarlierOnesAndAFailureEndsItsKind) {
  outcomes::Listen(/*dryRun=*/false);
  outcomes::Record({"symlink", "a", "x/a", "", "created", ""});
  for (const char* name : {"one", "two", "three"}) outcomes::Record({"patch", name, "t", "", "started", ""});
  outcomes::Record({"patch", "one", "t", "", "applied", ""});
  // The same name for another platform is another patch.
  outcomes::Record({"patch", "two", "t", "linux", "applied", ""});
  EXPECT_EQ(Summary(),
            (std::vector<std::string>{"symlink:a:created", "patch:one:applied", "patch:two:started",
                                      "patch:three:started", "patch:two:applied"}));

  // Patches said to be pending after the failing one were never applied.
  outcomes::RecordFailure({"patch", "two", "t", "", "", ""}, "boom");
  EXPECT_EQ(Summary(),
            (std::vector<std::string>{"symlink:a:created", "patch:one:applied", "patch:two:failed"}));
  EXPECT_EQ(outcomes::All().back().error, "boom");

  // Listening again starts afresh.
  outcomes::Listen(/*dryRun=*/true);
  EXPECT_TRUE(outcomes::All().empty());
  EXPECT_TRUE(outcomes::DryRun());
}

}  // namespace
}  // namespace orvo::outcomes
