#pragma once

// One writer at a time per workspace. Every command that changes the
// workspace holds an exclusive lock on the project root while it works; a
// second one started meanwhile fails at once and changes nothing. Commands
// that only read take no lock and never wait.

#include "base/error.h"
#include "base/lock.h"
#include "cli/command.h"

namespace orvo::cmd {

// The lock of this workspace, or "another orvo run is changing this
// workspace (process N)" when another process holds it.
Result<base::DirectoryLock> LockWorkspace();

// `run`, holding the workspace lock.
cli::Handler Exclusive(cli::Handler run);
// `run`, holding the workspace lock unless the command's dry-run flag is
// set (for handlers that write nothing in a dry run).
cli::Handler ExclusiveUnlessDryRun(cli::Handler run);

}  // namespace orvo::cmd
