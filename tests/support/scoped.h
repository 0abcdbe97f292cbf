#pragma once

// Process-wide state changed for one scope and put back afterwards: tests
// of code that reads the environment or the working directory.

#include <optional>
#include <string>

namespace orvo::testing {

// Sets an environment variable (or unsets it, for std::nullopt) for the
// life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the working directory for the life of the object; a directory
// that cannot be entered fails the test.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string old_;
};

}  // namespace orvo::testing
