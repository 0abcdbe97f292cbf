#pragma once

// Keys of orvo.yaml that loading ignores: a misspelt key is read as absent,
// so its setting silently does not apply.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvo::config {

struct UnknownKey {
  std::string path;        // where it sits, as "build.os.linux.gn_arg"
  int line = 0;            // 1-based
  std::string suggestion;  // the known key it most likely meant, or ""
};

// Every key of `text` (orvo.yaml) that the configuration does not name, in
// document order; keys under build.os that name no OS count too. Fails only
// on text that is not YAML.
Result<std::vector<UnknownKey>> FindUnknownKeys(std::string_view text);

// The candidate closest to `typed` when it is close enough to be a typo,
// or "".
std::string NearestName(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace orvo::config
