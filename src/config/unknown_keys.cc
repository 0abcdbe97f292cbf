/*
 * Parses the text of orvo.yaml into a YAML tree and walks it beside fixed lists of known keys,
 * collecting the keys those lists do not name. FindUnknownKeys starts at the top level, and its
 * callbacks choose which known keys are descended into and with which list. One Finder gathers the
 * findings of the whole walk, and NearestName supplies the suggestions. Nothing below an unknown
 * key is visited, so a misspelt section yields one finding rather than one for each key in it.
 */
#include "config/unknown_keys.h"

#include <algorithm>

#include <yaml-cpp/yaml.h>

#include "base/strings.h"

namespace orvo::config {

namespace {

// A key listed here without a branch in FindUnknownKeys, such as gn_args or overrides, is accepted
// with whatever lies below it. A new section with fixed keys needs both an entry here and a branch
// there.
const std::vector<std::string> kTopKeys = {"project", "patches", "overrides",    "symlinks", "replacements",
                                           "protect", "exclude", "patch_policy", "gn_args",  "build"};
const std::vector<std::string> kProjectKeys = {"name"};
const std::vector<std::string> kSymlinkKeys = {"source", "target"};
const std::vector<std::string> kReplacementKeys = {"find", "replace", "case_sensitive"};
const std::vector<std::string> kBuildKeys = {"os", "variant"};
const std::vector<std::string> kBuildConfigKeys = {"gn_args", "chromium_version", "orvo_version"};
const std::vector<std::string> kOSNames = {"darwin", "linux", "windows"};

// "<<" merges the mapping an alias names, as the configuration reader
// does; the merged keys were judged where that mapping was written.
bool isMergeKey(const std::string& key) { return key == "<<"; }

class Finder {
 public:
  std::vector<UnknownKey> found;

  // Reports the keys of `map` outside `known`; calls `each` for the known
  // ones.
  template <class Each>
  void keys(const YAML::Node& map, const std::string& at, const std::vector<std::string>& known, Each each) {
    // A scalar, a list or an empty value has no keys to judge. An empty document ends here too,
    // with no findings.
    if (!map.IsMap()) return;
    for (const auto& entry : map) {
      std::string key = entry.first.Scalar();
      if (isMergeKey(key)) continue;
      // The top level passes an empty `at`, which keeps a leading dot out of the path: "build",
      // then "build.os".
      std::string path = at.empty() ? key : at + "." + key;
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        // yaml-cpp counts lines from 0, the finding from 1.
        found.push_back({path, entry.first.Mark().line + 1, NearestName(key, known)});
        continue;
      }
      each(key, entry.second, path);
    }
  }

  void items(const YAML::Node& list, const std::string& at, const std::vector<std::string>& known) {
    if (!list.IsSequence()) return;
    for (size_t i = 0; i < list.size(); ++i) {
      // The index becomes part of the path, so a key `src` in the second symlink rule is reported
      // as "symlinks[1].src".
      keys(list[i], at + "[" + std::to_string(i) + "]", known, [](auto&&...) {});
    }
  }

  void buildConfigs(const YAML::Node& map, const std::string& at, bool osNames) {
    if (!map.IsMap()) return;
    for (const auto& entry : map) {
      std::string key = entry.first.Scalar();
      if (isMergeKey(key)) continue;
      std::string path = at + "." + key;
      // The comparison is case-sensitive: "Linux" under build.os is reported, with "linux" as its
      // suggestion. Under build.variant the names are free, and just the keys inside each entry
      // are judged.
      if (osNames && std::find(kOSNames.begin(), kOSNames.end(), key) == kOSNames.end()) {
        found.push_back({path, entry.first.Mark().line + 1, NearestName(base::ToLower(key), kOSNames)});
        continue;
      }
      keys(entry.second, path, kBuildConfigKeys, [](auto&&...) {});
    }
  }
};

}  // namespace

std::string NearestName(std::string_view typed, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = 0;
  for (const auto& name : candidates) {
    // Only `typed` is lowered, so a capital letter in a candidate counts as a difference. On equal
    // distances the earlier candidate stays.
    size_t d = base::EditDistance(base::ToLower(typed), name);
    if (best.empty() || d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  // A third of the name may be wrong, at least two letters of it.
  size_t allowed = std::max<size_t>(2, best.size() / 3);
  // For "patches" the limit is max(2, 7 / 3) = 2, so "patchs", one letter short, still finds it.
  // For the 16 letters of "chromium_version" it is 5.
  return !best.empty() && bestDistance <= allowed ? best : "";
}

Result<std::vector<UnknownKey>> FindUnknownKeys(std::string_view text) {
  YAML::Node doc;
  try {
    doc = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    return Failf("{}", e.what());
  }
  Finder finder;
  finder.keys(doc, "", kTopKeys,
              [&finder](const std::string& key, const YAML::Node& value, const std::string& path) {
                if (key == "project") finder.keys(value, path, kProjectKeys, [](auto&&...) {});
                if (key == "symlinks") finder.items(value, path, kSymlinkKeys);
                if (key == "replacements") finder.items(value, path, kReplacementKeys);
                if (key == "build") {
                  finder.keys(value, path, kBuildKeys,
                              [&finder](const std::string& k, const YAML::Node& v, const std::string& p) {
                                finder.buildConfigs(v, p, /*osNames=*/k == "os");
                              });
                }
              });
  return finder.found;
}

}  // namespace orvo::config
