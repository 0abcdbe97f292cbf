#include <string>
#include <vector>

#include "base/logging.h"
#include "base/output_mode.h"
#include "base/signals.h"
#include "cli/execute.h"
#include "cmd/commands.h"
#include "dir/dir.h"

int main(int argc, char** argv) {
  // Before anything opens a file: a standard stream the caller closed
  // would otherwise be the number of the next file we open, and our
  // output would land in it.
  orvo::base::OccupyClosedStandardStreams();
  orvo::base::InstallSignalHandlers();

  // stdout keeps the C library's buffering: line by line on a terminal, in
  // blocks into a pipe or a file, where a status report of a thousand lines
  // goes out in a few writes. It is flushed before anything goes to stderr
  // and before any child that shares our streams starts, so the order of
  // lines stays as written either way.

  if (auto found = orvo::dir::InitWorkspace(); !found) {
    orvo::logging::Logf("failed to get current directory: {}", found.error().message());
    return 1;
  }
  auto root = orvo::cmd::NewRootCmd();
  return orvo::cli::Execute(*root, std::vector<std::string>(argv + 1, argv + argc));
}
