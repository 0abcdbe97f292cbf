#include "cmd/writer.h"

#include <utility>

#include "base/signals.h"
#include "dir/dir.h"
#include "git/git.h"

namespace orvo::cmd {

Result<base::DirectoryLock> LockWorkspace() {
  // The project root is there for every command, `init` included, which
  // creates src/ and src/orvo below it; and it is no git work tree, so the
  // lock shows in no status listing.
  auto lock = base::DirectoryLock::TryAcquire(dir::ProjectRoot());
  if (lock) {
    // A writer may let git refresh its index as it goes, and a signal stops
    // it as a writer (base/signals.h).
    git::AllowOptionalLocks();
    base::MarkWriting();
    return std::move(*lock);
  }
  if (lock.error().holder) {
    return Failf("another orvo run is changing this workspace (process {})", *lock.error().holder);
  }
  return Failf("another orvo run is changing this workspace");
}

cli::Handler Exclusive(cli::Handler run) {
  return [run = std::move(run)](cli::Command& cmd, const cli::Args& args) -> Status {
    ORVO_ASSIGN_OR_RETURN(base::DirectoryLock lock, LockWorkspace());
    return run(cmd, args);
  };
}

cli::Handler ExclusiveUnlessDryRun(cli::Handler run) {
  return [run = std::move(run)](cli::Command& cmd, const cli::Args& args) -> Status {
    if (cmd.GetBool("dry-run")) return run(cmd, args);
    ORVO_ASSIGN_OR_RETURN(base::DirectoryLock lock, LockWorkspace());
    return run(cmd, args);
  };
}

}  // namespace orvo::cmd
