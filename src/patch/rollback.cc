#include "patch/rollback.h"

#include <fmt/format.h>

#include "dir/dir.h"
#include "git/git.h"
#include "patch/catalogue.h"
#include "patch/journal.h"

namespace orvo::patch {

Status RollbackPatches(const config::Config& cfg, bool dryRun) {
  if (!dryRun) {
    ORVO_TRY(CheckPatchFiles(cfg));
    // A killed apply or rollback is undone first: its targets go back.
    ORVO_ASSIGN_OR_RETURN(int restored, ApplyJournal::Repair());
    if (restored > 0) fmt::print("{}", RepairedLine(restored));
  }
  int count = 0;
  for (const Info& p : GetApplicablePatches(cfg)) {
    std::string patchPath = Path(cfg, p);
    if (dryRun) {
      fmt::print("🔍 Would rollback {}\n", patchPath);
      ++count;
      continue;
    }
    ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin({patchPath}, ApplyMode::kReverse));
    auto reversed =
        git::RunChecked({"apply", "--reverse", "--", patchPath}, dir::SrcDir(), git::Streams::kTerminal);
    journal.End();
    if (!reversed) {
      fmt::print("❌ Failed to rollback {}: {}\n", p.Patch, reversed.error().message());
      continue;
    }
    fmt::print("✅ Rolled back {}\n", p.Patch);
    ++count;
  }
  fmt::print("↩️  Rolled back {} patches\n", count);
  return Ok();
}

}  // namespace orvo::patch
