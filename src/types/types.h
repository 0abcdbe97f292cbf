#pragma once

#include <string>

namespace orvo::types {

// An operating system name: "darwin", "linux", "windows" (the host's, as
// the target), "android" and "ios" in naming rules.
using OS = std::string;

// A build variant as the user typed it ("component", "debug", "release",
// "official" in help texts; never validated against that list).
using Variant = std::string;

// What calls read as words rather than bare booleans:
// ApplyOverrides(cfg, os, Force::kNo, DryRun::kYes).
enum class Force { kNo, kYes };
enum class DryRun { kNo, kYes };

// From a command's boolean flag.
constexpr Force ForceIf(bool on) { return on ? Force::kYes : Force::kNo; }
constexpr DryRun DryRunIf(bool on) { return on ? DryRun::kYes : DryRun::kNo; }

}  // namespace orvo::types
