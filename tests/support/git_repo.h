#pragma once

// Real git repositories for tests, independent of the user's git set-up.

#include <optional>
#include <string>
#include <vector>

namespace orvo::testing {

// Runs git with `args` in `dir` and returns its stdout; a failure fails the
// test (and returns what was printed).
std::string RunGit(const std::string& dir, std::vector<std::string> args);

// Runs git with `args` in `dir`: its stdout, or nullopt when it fails, for
// the runs a test expects to fail.
std::optional<std::string> TryGit(const std::string& dir, std::vector<std::string> args);

// Makes `dir` (created if missing) a repository on branch main with a
// committer identity of its own and unsigned commits, so that commits work
// whatever the machine's git configuration says.
void InitGitRepository(const std::string& dir);

}  // namespace orvo::testing
