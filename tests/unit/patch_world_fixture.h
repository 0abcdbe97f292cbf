#pragma once

// A fixture over random patch worlds (support/patch_world.h): a fresh
// repository per world, and the runs' output and tree to compare.

#include <filesystem>
#include <functional>
#include <string>

#include "support/patch_world.h"
#include "unit/source_tree_fixture.h"

namespace orvo::testing {

class PatchWorldTest : public SourceTreeTest {
 protected:
  // Replaces src/ with a fresh repository and builds the world of `seed`.
  void BuildWorld(unsigned seed) {
    std::filesystem::remove_all(src_);
    MakeDirs(orvo_);
    InitGitRepository(src_);
    PatchWorld(src_, orvo_).Build(seed);
  }

  Captured Capture(const std::function<Status()>& fn) { return CaptureOutput(fn, tmp_.Path("captured.txt")); }
  std::string TreeState() const { return orvo::testing::TreeState(src_); }
  // Copies src/ aside under `name`, and puts such a copy back.
  void Snapshot(const std::string& name) { CopyTree(src_, tmp_.Path(name)); }
  void Restore(const std::string& name) { CopyTree(tmp_.Path(name), src_); }
};

}  // namespace orvo::testing
