/*
 * Checks which keys of a YAML configuration get reported as unknown, and with what suggestion.
 * Each case pairs a YAML text with its expected reports. The helper flattens a report into one
 * string, so a wrong path, line, suggestion or order shows up in a single vector comparison.
 */
#include "doctor/config_keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvo::doctor {
namespace {

// A report becomes "path@line>suggestion"; without a suggestion nothing follows the ">", as in
// "colour@1>". If the call fails, the test is marked failed here and the empty vector merely lets
// the loop go on.
std::vector<std::string> Found(const std::string& yaml) {
  auto keys = FindUnknownKeys(yaml);
  EXPECT_TRUE(keys) << yaml;
  std::vector<std::string> out;
  if (!keys) return out;
  for (const auto& k : *keys) out.push_back(k.path + "@" + std::to_string(k.line) + ">" + k.suggestion);
  return out;
}

TEST(ConfigKeysTest, NamesIgnoredKeysAtEveryLevelWithTheKeyMeant) {
  struct Case {
    std::string yaml;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"project:\n  name: x\npatches: p/\ngn_args:\n  anything_goes: 1\n", {}},
      {"project:\n  nmae: x\n", {"project.nmae@2>name"}},
      {"gn_arg:\n  is_debug: false\n", {"gn_arg@1>gn_args"}},
      {"symlinks:\n  - source: a\n    taget: b\n", {"symlinks[0].taget@3>target"}},
      {"replacements:\n  - find: a\n    replace: b\n    case_sensitve: true\n",
       {"replacements[0].case_sensitve@4>case_sensitive"}},
      {"build:\n  os:\n    linux:\n      chromium_verison: 1.2.3.4\n",
       {"build.os.linux.chromium_verison@4>chromium_version"}},
      // OS names are keys too; variant names are the user's own.
      {"build:\n  os:\n    Linux: {}\n    mac: {}\n  variant:\n    anything: {}\n",
       {"build.os.Linux@3>linux", "build.os.mac@4>"}},
      {"colour: blue\n", {"colour@1>"}},
      // A merge key takes an alias's mapping in, as the configuration reads it.
      {"build:\n  os:\n    linux: &base\n      orvo_version: 1.0.0.0\n    darwin:\n      <<: *base\n"
       "      chromium_version: 1.2.3.4\n",
       {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.yaml), c.found) << c.yaml;
  // The bracket is never closed, so this is not valid YAML and must give an error, not an empty
  // list.
  EXPECT_FALSE(FindUnknownKeys("project: [\n"));
}

}  // namespace
}  // namespace orvo::doctor
