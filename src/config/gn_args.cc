// The GN arguments of one build: global, then the target OS's, then the
// variant's, each key taking the value of the last layer that sets it.

#include <cstdlib>

#include "config/config.h"

namespace orvo::config {
namespace {

// One-character shell variables: $*, $#, $$, $@, $!, $?, $- and $0 to $9.
bool IsSpecialName(char c) {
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

bool IsNameChar(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Getenv(std::string_view name) {
  std::string key(name);
  // The C library would read "A=B" as the variable A when A's value
  // starts with "B=": a name with "=" names no variable at all.
  if (key.empty() || key.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return {};
  const char* value = std::getenv(key.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

// The variable name after a "$" at the start of `rest` and how many
// characters it spans. An empty name with a width means bad syntax that is
// dropped; an empty name with no width leaves the "$" as it is.
std::pair<std::string_view, std::size_t> ShellName(std::string_view rest) {
  if (rest[0] == '{') {
    if (rest.size() > 2 && IsSpecialName(rest[1]) && rest[2] == '}') return {rest.substr(1, 1), 3};
    std::size_t close = rest.find('}', 1);
    if (close == std::string_view::npos) return {{}, 1};  // "${" without an end
    if (close == 1) return {{}, 2};                       // "${}"
    return {rest.substr(1, close - 1), close + 1};
  }
  if (IsSpecialName(rest[0])) return {rest.substr(0, 1), 1};
  std::size_t n = 0;
  while (n < rest.size() && IsNameChar(rest[n])) ++n;
  return {rest.substr(0, n), n};
}

GNArgMap expandEnvVars(const GNArgMap& args) {
  GNArgMap expanded;
  for (const auto& [key, value] : args) {
    if (value.kind == GNValue::Kind::kString) {
      GNValue text = value;
      text.text = ExpandEnv(value.text);
      expanded.emplace(key, std::move(text));
    } else {
      expanded.emplace(key, value);
    }
  }
  return expanded;
}

void Overlay(GNArgMap& result, GNArgMap layer) {
  for (auto& [key, value] : layer) result.insert_or_assign(key, std::move(value));
}

}  // namespace

std::string ExpandEnv(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // text[copied, j) is still to be copied
  bool changed = false;
  for (std::size_t j = 0; j < text.size(); ++j) {
    if (text[j] != '$' || j + 1 >= text.size()) continue;
    changed = true;
    out.append(text.substr(copied, j - copied));
    auto [name, width] = ShellName(text.substr(j + 1));
    if (!name.empty()) {
      out += Getenv(name);
    } else if (width == 0) {
      out += '$';
    }
    j += width;
    copied = j + 1;
  }
  if (!changed) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

GNArgMap GetGlobalGNArgs(const Config& config) { return expandEnvVars(config.GNArgs); }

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
  GNArgMap result = GetGlobalGNArgs(config);
  ORVO_ASSIGN_OR_RETURN(GNArgMap osArgs, GetOSArgs(config, platform));
  Overlay(result, std::move(osArgs));
  ORVO_ASSIGN_OR_RETURN(GNArgMap variantArgs, GetVariantArgs(config, variant));
  Overlay(result, std::move(variantArgs));
  return result;
}

}  // namespace orvo::config
