/*
 * Turns a path into a checked `Config` record and remembers the latest one. A load reads the text,
 * parses it, warns about unknown keys, notes the file's directory, fills defaults and validates,
 * in that order; a failure on the way returns before the cache is touched, so the earlier record
 * stays current. The cache is a pointer plus the path text it was loaded under, both plain globals
 * with no locking. A separate list owns the records, so a pointer handed out earlier outlives a
 * switch to another path.
 */
#include "config/config.h"

#include "base/fs.h"
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <utility>

#include "base/logging.h"
#include "base/path.h"
#include "config/unknown_keys.h"
#include "dir/dir.h"
#include "version/version.h"

namespace orvo::config {
namespace {

// Every record ever loaded stays alive: callers hold plain pointers, and a
// later load of another path must not pull a record from under them.
std::list<std::unique_ptr<const Config>>& loadedConfigs() {
  static std::list<std::unique_ptr<const Config>> configs;
  return configs;
}
const Config* _config = nullptr;
std::string _configPath;

// ENOENT alone counts: a refused permission gives false and is left to the read. stat follows
// links, so a dangling symlink is missing too.
bool isMissing(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

Status validateVersion(std::string_view os, std::string_view field, const std::string& value) {
  if (value.empty()) return Failf("build.{}.{} is required", os, field);
  if (!version::IsValidChromiumVersion(value)) {
    return Failf("invalid {} format: {} (expected: X.Y.Z.W)", field, value);
  }
  return Ok();
}

// A misspelt key is read as absent, so its setting silently does not
// apply: every command that loads a file says so, once per file, before
// it does anything.
void warnAboutIgnoredKeys(const std::string& path, std::string_view text) {
  // Outlives ResetCacheForTesting, so a path that is read again does not repeat its warnings.
  static std::set<std::string> warned;
  if (!warned.insert(path).second) return;
  auto unknown = FindUnknownKeys(text);
  // The text has already parsed, so a failed search for unknown keys costs the warnings and not
  // the load.
  if (!unknown) return;
  for (const UnknownKey& key : *unknown) {
    if (key.suggestion.empty()) {
      logging::Stderrf("⚠️  {}:{}: {} is ignored\n", path, key.line, key.path);
    } else {
      logging::Stderrf("⚠️  {}:{}: {} is ignored; did you mean {}?\n", path, key.line, key.path,
                       key.suggestion);
    }
  }
}

}  // namespace

namespace {
std::string& chosenPath() {
  static std::string path;
  return path;
}
}  // namespace

void SetConfigPath(const std::string& path) { chosenPath() = path; }

std::string LoadPath() { return chosenPath().empty() ? dir::GetOrvoConfigPath() : chosenPath(); }

Result<const Config*> Load() { return LoadFromFile(LoadPath()); }

Result<const Config*> LoadFromFile(const std::string& pathArg) {
  std::string path =
      pathArg.empty() ? base::JoinPath(dir::OrvoDir(), std::string_view("orvo.yaml")) : pathArg;
  // One path is remembered, compared as text: loading A, then B, then A reads A again into a new
  // record. A hit does not look at the disk, so later edits to the file go unseen.
  if (_config != nullptr && path == _configPath) return _config;

  // Only a missing file is reported here; any other trouble shows in the read.
  if (isMissing(path)) return Failf("config file not found: {}", path);
  ORVO_ASSIGN_OR_WRAP(std::string text, base::ReadRegularFile(path, kMaxConfigBytes),
                      "failed to read config file");
  ORVO_ASSIGN_OR_WRAP(Config parsed, ParseConfig(text), "failed to parse config file");
  warnAboutIgnoredKeys(path, text);
  auto config = std::make_unique<Config>(std::move(parsed));
  config->configDir = base::Dir(path);
  ORVO_TRY_WRAP(SetDefaults(*config), "failed to set defaults");
  ORVO_TRY_WRAP(ValidateConfig(*config), "config validation failed");

  // Reached after validation, so the list holds checked records only. The unique_ptr keeps the
  // record's address fixed.
  loadedConfigs().push_back(std::move(config));
  _config = loadedConfigs().back().get();
  _configPath = path;
  return _config;
}

// Drops the shortcut, not the records: pointers from earlier loads stay valid, and the next load
// reads its file again.
void ResetCacheForTesting() {
  _config = nullptr;
  _configPath.clear();
}

Status SetDefaults(Config& config) {
  if (config.Patches.empty()) config.Patches = "patches/";
  if (config.Overrides.empty()) config.Overrides = "overrides/";
  // "p" becomes "p/" and "p/" stays as it is, so applying the defaults twice changes nothing more.
  if (!config.Patches.ends_with('/')) config.Patches += '/';
  if (!config.Overrides.ends_with('/')) config.Overrides += '/';
  return Ok();
}

// Stops at the first problem. Build.OS is sorted by name, so of several bad entries the one that
// sorts first is reported. Build.Variant is not checked.
Status ValidateConfig(const Config& config) {
  if (config.Project.Name.empty()) return Failf("project.name is required");
  for (const auto& [os, build] : config.Build.OS) {
    ORVO_TRY(validateVersion(os, "chromium_version", build.ChromiumVersion));
    ORVO_TRY(validateVersion(os, "orvo_version", build.OrvoVersion));
  }
  for (std::size_t i = 0; i < config.Symlinks.size(); ++i) {
    if (config.Symlinks[i].Source.empty()) return Failf("symlinks[{}].source is required", i);
    if (config.Symlinks[i].Target.empty()) return Failf("symlinks[{}].target is required", i);
  }
  for (std::size_t i = 0; i < config.Replacements.size(); ++i) {
    if (config.Replacements[i].Find.empty()) return Failf("replacements[{}].find is required", i);
    // A missing and an empty `replace` are both "" after parsing, so a rule cannot be used to
    // delete text.
    if (config.Replacements[i].Replace.empty()) {
      return Failf("replacements[{}].replace is required", i);
    }
  }
  return Ok();
}

Result<BuildConfig> GetBuildConfig(const Config& config, const types::OS& os) {
  auto it = config.Build.OS.find(os);
  if (it == config.Build.OS.end()) {
    return Failf("no build configuration found for target OS: {}", os);
  }
  return it->second;
}

}  // namespace orvo::config
