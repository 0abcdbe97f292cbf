/*
 * Judges patches against a real git tree and checks that GitChecker and FastChecker lead Judge to
 * the same state. The fixture commits a small tree and saves a patch of each kind under the
 * patches directory. Each table case then resets the tree, brings it into one state and asks both
 * checkers in turn. FastChecker has to be given its patches through Plan before Judge uses it. A
 * second test breaks the repository and expects an error from both instead of a state.
 */
#include "patch/judgement.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "patch/batched/fast_judge.h"
#include "unit/source_tree_fixture.h"

namespace orvo::patch {
namespace {

using orvo::testing::NumberedLines;

// One patch of each kind git writes, judged in every state a tree can be
// in, by both engines.
class JudgementTest : public orvo::testing::SourceTreeTest {
 protected:
  // Leaves the working tree changed on purpose: d.cc is gone, m.sh is executable, n.cc and e.txt
  // are untracked. A test that needs the committed tree has to call Reset first.
  void SetUp() override {
    SourceTreeTest::SetUp();
    // Being excluded keeps the patch files out of "git add -A" and lets them survive "git clean
    // -fd", which spares ignored files.
    orvo::testing::WriteFile(src_ + "/.git/info/exclude", "/orvo/\n");
    Write("a.cc", NumberedLines());
    Write("d.cc", NumberedLines());
    Write("m.sh", "#!/bin/sh\n");
    CommitAll();
    base_ = Git({"rev-parse", "HEAD"});
    // rev-parse ends its output with a newline, which would spoil the id as an argument to git
    // reset.
    base_.pop_back();

    MakePatch("a.cc", NumberedLines(2, "patched"), "mod.patch");
    Write("n.cc", "fresh\n");
    Write("e.txt", "");
    // "git diff" does not show untracked files. An intent-to-add entry makes them appear as new
    // files without staging their content; the reset below drops the entries again.
    Git({"add", "-N", "n.cc", "e.txt"});
    Save("new.patch", Git({"diff", "n.cc"}));
    Save("empty.patch", Git({"diff", "e.txt"}));
    Git({"reset", "-q"});
    std::filesystem::remove(src_ + "/d.cc");
    // With d.cc removed, git cannot tell whether the bare name means a revision or a path, and
    // refuses it without the "--".
    Save("del.patch", Git({"diff", "--", "d.cc"}));
    ::chmod((src_ + "/m.sh").c_str(), 0755);
    Save("mode.patch", Git({"diff", "m.sh"}));
    Save("unsafe.patch", "--- a/../up.cc\n+++ b/../up.cc\n@@ -0,0 +1 @@\n+x\n");
  }

  void Save(const std::string& name, const std::string& text) { orvo::testing::WriteFile(Patch(name), text); }
  std::string Patch(const std::string& name) { return orvo_ + "/patches/" + name; }

  // The tree as committed, patch files aside.
  void Reset() {
    // Some cases commit, so HEAD may have moved; naming the first commit undoes that too. The
    // clean then removes untracked files, such as an n.cc that a patch created.
    Git({"reset", "-q", "--hard", base_});
    Git({"clean", "-fdq"});
  }
  // Applies the patch file `name` to the working tree, and with `then`
  // ("stage", "commit") goes on from there.
  void Applied(const std::string& name, const std::string& then = "") {
    // Plain "git apply" writes the working tree and leaves the index alone, so applied and staged
    // are distinct states. A commit needs the staging step as well, and -A includes new files and
    // deletions.
    Git({"apply", Patch(name)});
    if (then == "stage" || then == "commit") Git({"add", "-A"});
    if (then == "commit") Git({"commit", "-q", "-m", "applied"});
  }

  std::string base_;
};

TEST_F(JudgementTest, EveryKindInEveryStateAlikeInBothEngines) {
  struct Case {
    const char* what;
    const char* patch;
    std::function<void()> state;
    PatchState want;
  };
  auto none = [] {};
  const Case cases[] = {
      {"modification, not applied", "mod.patch", none, PatchState::kNotApplied},
      {"modification, applied", "mod.patch", [this] { Applied("mod.patch"); }, PatchState::kApplied},
      {"modification, applied and staged", "mod.patch", [this] { Applied("mod.patch", "stage"); },
       PatchState::kApplied},
      {"modification, applied and committed", "mod.patch", [this] { Applied("mod.patch", "commit"); },
       PatchState::kApplied},
      {"modification, target changed otherwise", "mod.patch",
       [this] { Write("a.cc", NumberedLines(15, "local")); }, PatchState::kTargetModified},
      {"modification, upstream moved on", "mod.patch",
       [this] {
         // Same line number as in mod.patch, but other text, and committed: the patch no longer
         // fits what git has recorded, hence kOutdated. The uncommitted edit in the case before
         // gives kTargetModified.
         Write("a.cc", NumberedLines(2, "upstream"));
         CommitAll();
       },
       PatchState::kOutdated},
      {"modification, target gone", "mod.patch", [this] { std::filesystem::remove(src_ + "/a.cc"); },
       PatchState::kTargetMissing},
      {"new file, not applied", "new.patch", none, PatchState::kNotApplied},
      {"new file, applied", "new.patch", [this] { Applied("new.patch"); }, PatchState::kApplied},
      {"new file, applied and staged", "new.patch", [this] { Applied("new.patch", "stage"); },
       PatchState::kApplied},
      {"new file, applied and committed", "new.patch", [this] { Applied("new.patch", "commit"); },
       PatchState::kApplied},
      {"new file, another file in its place", "new.patch", [this] { Write("n.cc", "other\n"); },
       PatchState::kOutdated},
      {"empty new file, not applied", "empty.patch", none, PatchState::kNotApplied},
      {"empty new file, applied", "empty.patch", [this] { Applied("empty.patch"); }, PatchState::kApplied},
      {"deletion, not applied", "del.patch", none, PatchState::kNotApplied},
      {"deletion, applied", "del.patch", [this] { Applied("del.patch"); }, PatchState::kApplied},
      {"deletion, applied and staged", "del.patch", [this] { Applied("del.patch", "stage"); },
       PatchState::kApplied},
      {"deletion, target changed otherwise", "del.patch",
       [this] { Write("d.cc", NumberedLines(3, "local")); }, PatchState::kTargetModified},
      {"mode change, not applied", "mode.patch", none, PatchState::kNotApplied},
      {"mode change, applied", "mode.patch", [this] { Applied("mode.patch"); }, PatchState::kApplied},
      // git's forward check lets a mode change pass whatever the mode is
      // (with a warning): a committed one reads as not applied, and
      // applying it again changes nothing.
      {"mode change, applied and committed", "mode.patch", [this] { Applied("mode.patch", "commit"); },
       PatchState::kNotApplied},
      {"unsafe", "unsafe.patch", none, PatchState::kUnusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    c.state();
    Info p;
    p.Patch = c.patch;
    p.Path = Patch(c.patch);
    // The target comes from the patch itself; at() throws if the header names none, where [] would
    // read past the end.
    p.File = ReadPatchFileHeader(p.Path)->names.at(0);
    GitChecker oneByOne(cfg_);
    auto reference = Judge(cfg_, p, oneByOne);
    ASSERT_TRUE(reference) << reference.error().message();
    // Comparing names instead of enum values makes a failure readable.
    EXPECT_EQ(PatchStateName(reference->state), PatchStateName(c.want));
    // Built anew for each case, after the tree has reached its state, and planned with just the
    // patch about to be judged.
    FastChecker batched(cfg_);
    batched.Plan({p});
    auto fast = Judge(cfg_, p, batched);
    ASSERT_TRUE(fast) << fast.error().message();
    EXPECT_EQ(PatchStateName(fast->state), PatchStateName(c.want));
  }
}

TEST_F(JudgementTest, ATreeGitCannotReadIsAnErrorNotAnAnswer) {
  // A git directory git refuses to read.
  orvo::testing::WriteFile(src_ + "/.git/HEAD", "not a ref\n");
  Info p;
  p.Patch = "mod.patch";
  p.Path = Patch("mod.patch");
  p.File = "a.cc";
  GitChecker oneByOne(cfg_);
  FastChecker batched(cfg_);
  batched.Plan({p});
  // The casts give both pointers one type, without which the braced list has no single element
  // type to deduce.
  for (Checker* checker : {static_cast<Checker*>(&oneByOne), static_cast<Checker*>(&batched)}) {
    auto verdict = Judge(cfg_, p, *checker);
    ASSERT_FALSE(verdict);
    // Only the start is compared, which leaves git's exit status open.
    EXPECT_THAT(verdict.error().message(),
                ::testing::StartsWith("failed to compare " + src_ + "/a.cc with git's index: exit status "));
  }
}

}  // namespace
}  // namespace orvo::patch
