// The GN arguments of one build: global, then the target OS's, then the
// variant's, each key taking the value of the last layer that sets it.

#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "base/logging.h"
#include "base/strings.h"
#include "config/config.h"

namespace orvo::config {
namespace {

// One-character shell variables: $*, $#, $$, $@, $!, $?, $- and $0 to $9.
bool isSpecialName(char c) {
  switch (c) {
    case '*':
    case '#':
    case '$':
    case '@':
    case '!':
    case '?':
    case '-': return true;
    default: return c >= '0' && c <= '9';
  }
}

bool isNameChar(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The variable's value, or nothing when it is not set.
std::optional<std::string> envValue(std::string_view name) {
  std::string key(name);
  // The C library would read "A=B" as the variable A when A's value
  // starts with "B=": a name with "=" names no variable at all.
  if (key.empty() || key.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return std::nullopt;
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The variable name after a "$" at the start of `rest` and how many
// characters it spans, with the default text of a "${NAME:-default}". An
// empty name with a width means bad syntax that is dropped; an empty name
// with no width leaves the "$" as it is.
struct ShellRef {
  std::string_view name;
  std::size_t width = 0;
  std::optional<std::string_view> fallback;
};

ShellRef shellName(std::string_view rest) {
  if (rest[0] == '{') {
    if (rest.size() > 2 && isSpecialName(rest[1]) && rest[2] == '}') return {rest.substr(1, 1), 3, {}};
    std::size_t close = rest.find('}', 1);
    if (close == std::string_view::npos) return {{}, 1, {}};  // "${" without an end
    if (close == 1) return {{}, 2, {}};                       // "${}"
    std::string_view inside = rest.substr(1, close - 1);
    if (std::size_t dash = inside.find(":-"); dash != std::string_view::npos && dash > 0) {
      return {inside.substr(0, dash), close + 1, inside.substr(dash + 2)};
    }
    return {inside, close + 1, {}};
  }
  if (isSpecialName(rest[0])) return {rest.substr(0, 1), 1, {}};
  std::size_t n = 0;
  while (n < rest.size() && isNameChar(rest[n])) ++n;
  return {rest.substr(0, n), n, {}};
}

// Expands every text value; a variable that is not set is an error unless
// its reference gives a default, which is then used with a warning.
Result<GNArgMap> expandEnvVars(const GNArgMap& args) {
  GNArgMap expanded;
  std::vector<std::string> unsetErrors;
  for (const auto& [key, value] : args) {
    if (value.kind != GNValue::Kind::kString) {
      expanded.emplace(key, value);
      continue;
    }
    EnvReport report;
    GNValue text = value;
    text.text = ExpandEnv(value.text, &report);
    for (const std::string& name : report.unset) {
      unsetErrors.push_back(fmt::format(
          "GN argument {} names the environment variable {}, which is not set (write ${{{}:-value}} to give it "
          "a default)",
          key, name, name));
    }
    for (const auto& [name, fallback] : report.defaulted) {
      logging::Stderrf("⚠️  GN argument {}: {} is not set, so {} is used\n", key, name, base::Quote(fallback));
    }
    expanded.emplace(key, std::move(text));
  }
  if (!unsetErrors.empty()) return Fail(Error(base::JoinStrings(unsetErrors, "; ")));
  return expanded;
}

void overlay(GNArgMap& result, GNArgMap layer) {
  for (auto& [key, value] : layer) result.insert_or_assign(key, std::move(value));
}

}  // namespace

std::string ExpandEnv(std::string_view text, EnvReport* report) {
  std::string out;
  std::size_t copied = 0;  // text[copied, j) is still to be copied
  bool changed = false;
  for (std::size_t j = 0; j < text.size(); ++j) {
    if (text[j] != '$' || j + 1 >= text.size()) continue;
    changed = true;
    out.append(text.substr(copied, j - copied));
    ShellRef ref = shellName(text.substr(j + 1));
    if (!ref.name.empty()) {
      std::optional<std::string> value = envValue(ref.name);
      if (ref.fallback && (!value || value->empty())) {
        out += *ref.fallback;
        if (report != nullptr) report->defaulted.emplace_back(ref.name, *ref.fallback);
      } else if (value) {
        out += *value;
      } else if (report != nullptr) {
        report->unset.emplace_back(ref.name);
      }
    } else if (ref.width == 0) {
      out += '$';
    }
    j += ref.width;
    copied = j + 1;
  }
  if (!changed) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

Result<GNArgMap> GetGlobalGNArgs(const Config& config) { return expandEnvVars(config.GNArgs); }

Result<GNArgMap> GetOSArgs(const Config& config, const types::OS& platform) {
  auto it = config.Build.OS.find(platform);
  if (it == config.Build.OS.end()) {
    return Failf("no build configuration found for target OS: {}", platform);
  }
  return expandEnvVars(it->second.GNArgs);
}

Result<GNArgMap> GetVariantArgs(const Config& config, const types::Variant& variant) {
  auto it = config.Build.Variant.find(variant);
  if (it == config.Build.Variant.end()) {
    return Failf("no build configuration found for variant: {}", variant);
  }
  return expandEnvVars(it->second.GNArgs);
}

Result<GNArgMap> GetGNArgs(const Config& config, const types::OS& platform, const types::Variant& variant) {
  ORVO_ASSIGN_OR_RETURN(GNArgMap result, GetGlobalGNArgs(config));
  ORVO_ASSIGN_OR_RETURN(GNArgMap osArgs, GetOSArgs(config, platform));
  overlay(result, std::move(osArgs));
  ORVO_ASSIGN_OR_RETURN(GNArgMap variantArgs, GetVariantArgs(config, variant));
  overlay(result, std::move(variantArgs));
  return result;
}

}  // namespace orvo::config
