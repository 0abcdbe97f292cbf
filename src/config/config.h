#pragma once

// orvo.yaml: the project's one configuration file, read into `Config`,
// defaulted, validated and cached for the life of the process.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "types/types.h"

namespace orvo::config {

// A GN argument value with the kind the YAML reader gave it.
struct GNValue {
  enum class Kind { kNull, kBool, kInt, kFloat, kString, kList, kMap };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
  std::string text;
  std::vector<GNValue> list;
  std::map<std::string, GNValue> map;

  friend bool operator==(const GNValue&, const GNValue&) = default;
};

using GNArgMap = std::map<std::string, GNValue>;

struct SymlinkRule {
  std::string Source;
  std::string Target;
};

struct ReplacementRule {
  std::string Find;
  std::string Replace;
  bool CaseSensitive = false;
};

struct BuildConfig {
  GNArgMap GNArgs;
  std::string ChromiumVersion;
  std::string OrvoVersion;
};

struct ProjectInfo {
  std::string Name;
};

struct BuildSection {
  std::map<std::string, BuildConfig> OS;       // keyed by types::OS
  std::map<std::string, BuildConfig> Variant;  // keyed by types::Variant
};

struct Config {
  ProjectInfo Project;
  std::string Patches;    // always ends with "/" once loaded
  std::string Overrides;  // always ends with "/" once loaded
  std::vector<SymlinkRule> Symlinks;
  std::vector<ReplacementRule> Replacements;
  // Texts the replacements never touch, and path patterns (relative to
  // src/) of grit files they leave alone.
  std::vector<std::string> Protect;
  std::vector<std::string> Exclude;
  // Fields every patch's description must carry ("Owner", "Bug"); empty
  // when the project sets no policy.
  std::vector<std::string> PatchPolicy;
  GNArgMap GNArgs;
  BuildSection Build;
  std::string configDir;  // directory of the loaded file
};

// The largest configuration file read: far beyond any real one, and a
// FIFO or a device in its place is refused before anything is read.
inline constexpr size_t kMaxConfigBytes = size_t{16} << 20;

// LoadFromFile of the file chosen with SetConfigPath, else of the
// workspace's orvo.yaml (dir::GetOrvoConfigPath()).
Result<const Config*> Load();
// The file Load reads from now on (the global --config); empty: the
// workspace's own.
void SetConfigPath(const std::string& path);
// The file Load reads.
std::string LoadPath();
// Loads `path` (empty: <orvoDir>/orvo.yaml) once per process: a second
// call with the same path text returns the same cached record.
Result<const Config*> LoadFromFile(const std::string& path);
// Forgets the cached record (tests).
void ResetCacheForTesting();

// Parses orvo.yaml text into a Config without defaults or validation; the
// error carries the reader's message with its line.
Result<Config> ParseConfig(std::string_view text);
// Defaults then validation, as loading applies them.
Status SetDefaults(Config& config);
Status ValidateConfig(const Config& config);

// A copy of the build.os entry for `os`.
Result<BuildConfig> GetBuildConfig(const Config& config, const types::OS& os);

// Layered GN arguments with environment expansion of text values. A text
// that names a variable that is not set fails, naming the argument and
// the variable, unless it gives a default ("${NAME:-default}"), which is
// then used with a warning on stderr.
Result<GNArgMap> GetGlobalGNArgs(const Config& config);
Result<GNArgMap> GetOSArgs(const Config& config, const types::OS& platform);
Result<GNArgMap> GetVariantArgs(const Config& config, const types::Variant& variant);
Result<GNArgMap> GetGNArgs(const Config& config, const types::OS& platform, const types::Variant& variant);

// What an expansion met: variables that are not set, and the defaults
// used for those written "${NAME:-default}" (which also stand in for an
// empty value).
struct EnvReport {
  std::vector<std::string> unset;
  std::vector<std::pair<std::string, std::string>> defaulted;  // name, default
};

// Shell-like expansion of $NAME, ${NAME}, ${NAME:-default} and the special
// one-character names; unset variables expand to "" and are noted in
// `report` when given.
std::string ExpandEnv(std::string_view text, EnvReport* report = nullptr);

}  // namespace orvo::config
