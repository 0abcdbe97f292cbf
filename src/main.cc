#include <cstdio>
#include <string>
#include <vector>

#include "base/logging.h"
#include "cli/execute.h"
#include "cmd/commands.h"
#include "dir/dir.h"

int main(int argc, char** argv) {
  // Our lines and those of the children that share the terminal must come
  // out in order even when stdout is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  if (auto found = orvo::dir::InitWorkspace(); !found) {
    orvo::logging::Logf("failed to get current directory: {}", found.error().message());
    return 1;
  }
  auto root = orvo::cmd::NewRootCmd();
  return orvo::cli::Execute(*root, std::vector<std::string>(argv + 1, argv + argc));
}
