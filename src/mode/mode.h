#pragma once

#include <string>

#include "base/error.h"

namespace orvo::mode {

inline constexpr const char* kOrvoDirectory = "orvo_directory";
inline constexpr const char* kChromiumSrc = "chromium_src";

struct WorkingMode {
  std::string mode;         // kOrvoDirectory or kChromiumSrc
  std::string config_path;  // relative to the working directory
};

// Looks at the working directory itself only (not its ancestors).
Result<WorkingMode> DetectWorkingMode();

}  // namespace orvo::mode
