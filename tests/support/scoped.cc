/*
 * Each constructor saves the current environment value or working directory before changing it and
 * the destructor puts it back, so nested objects must end in reverse order.
 */
#include "support/scoped.h"

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace orvo::testing {

namespace {

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied before SetEnv, which may invalidate getenv's pointer; an unset variable leaves old_
  // empty, so the destructor unsets it again.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  SetEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { SetEnv(name_, old_); }

ScopedChdir::ScopedChdir(const std::string& dir) {
  if (char* cwd = ::getcwd(nullptr, 0)) {
    old_ = cwd;
    std::free(cwd);
  }
  EXPECT_EQ(::chdir(dir.c_str()), 0) << dir;
}

ScopedChdir::~ScopedChdir() {
  if (!old_.empty() && ::chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
}

}  // namespace orvo::testing
