/*
 * Parses JSON for tests, recording a test failure for malformed text instead of throwing.
 */
#include "support/json_document.h"

#include <gtest/gtest.h>

namespace orvo::testing {

nlohmann::json ParseJson(std::string_view text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(doc.is_discarded()) << text;
  // An empty object lets Document index "version" and get null, where indexing a discarded value
  // would throw.
  if (doc.is_discarded()) return nlohmann::json::object();
  return doc;
}

nlohmann::json Document(const RunResult& run) {
  nlohmann::json doc = ParseJson(run.out);
  EXPECT_EQ(doc["version"], 1);
  return doc;
}

}  // namespace orvo::testing
