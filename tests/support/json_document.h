#pragma once

// Reading a command's --format=json output in the end-to-end tests. The
// parser is compiled once, here, rather than in every test file that reads
// a document.

#include <string_view>

#include <nlohmann/json.hpp>

#include "support/workspace.h"

namespace orvo::testing {

// `text` as one JSON value: trailing text fails the parse, and a failed
// parse fails the test and yields an empty object, so that the caller's
// own checks fail rather than throw.
nlohmann::json ParseJson(std::string_view text);

// The whole of stdout as one document of format version 1, read as
// ParseJson reads it.
nlohmann::json Document(const RunResult& run);

}  // namespace orvo::testing
