#pragma once

// File times kept across an upgrade: build tools judge what to redo by
// them, so a file that ends with the bytes it had before (a patched file
// whose result did not change, an override target) gets its old time back
// however many times the upgrade rewrote it on the way.

#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::upgrade {

struct KeptTime {
  std::string blob;  // git's id of the bytes
  long long seconds = 0;
  long nanoseconds = 0;
};

// Relative path (to src) -> what it held and when it was last changed.
using KeptTimes = std::map<std::string, KeptTime>;

// Notes the regular files among `paths` (relative to src); others are
// passed over.
Result<KeptTimes> NoteTimes(const std::vector<std::string>& paths);

// Gives every noted file that holds the noted bytes again its noted time.
// Returns how many got it back.
Result<int> PutBackTimes(const KeptTimes& kept);

}  // namespace orvo::upgrade
