#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/logging.h"
#include "cli/execute.h"
#include "cmd/commands.h"
#include "dir/dir.h"

int main(int argc, char** argv) {
  // A terminal sees each line as it is made. Into a pipe or a file, a
  // status report of a thousand lines goes out in a few writes: stdout is
  // flushed before anything goes to stderr and before any child that shares
  // our streams starts, so the order of lines stays as written either way.
  if (::isatty(STDOUT_FILENO) != 0) {
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  } else {
    std::setvbuf(stdout, nullptr, _IOFBF, size_t{64} * 1024);
  }

  if (auto found = orvo::dir::InitWorkspace(); !found) {
    orvo::logging::Logf("failed to get current directory: {}", found.error().message());
    return 1;
  }
  auto root = orvo::cmd::NewRootCmd();
  return orvo::cli::Execute(*root, std::vector<std::string>(argv + 1, argv + argc));
}
