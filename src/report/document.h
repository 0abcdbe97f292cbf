#pragma once

// Building and printing the JSON documents: for report/ alone, so that the
// JSON library stays out of the commands that print them.

#include <nlohmann/json.hpp>

namespace orvo::report {

// Keys keep the order they are set in, so "version" leads every document.
using Json = nlohmann::ordered_json;

// A document of `version` 1 with nothing else yet.
Json NewDocument();

// Writes `doc` and a line end to stdout, past a MutedStdout.
void PrintDocument(const Json& doc);

}  // namespace orvo::report
