#pragma once

// Reading a command's --format=json output in the end-to-end tests.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/workspace.h"

namespace orvo::testing {

// The whole of stdout as one document of format version 1: trailing text
// fails the parse, and a failed parse yields an empty object so that the
// caller's own checks fail rather than throw.
inline nlohmann::json Document(const RunResult& run) {
  nlohmann::json doc = nlohmann::json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(doc.is_discarded()) << run.out;
  if (doc.is_discarded()) return nlohmann::json::object();
  EXPECT_EQ(doc["version"], 1);
  return doc;
}

}  // namespace orvo::testing
