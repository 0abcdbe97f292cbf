// Environment expansion in GN argument texts, from arbitrary bytes, against
// a plain second reading of the expansion rules over a fixed environment.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fuzz_check.h"

namespace {

// Names and values chosen so that the interesting cases exist: a value with
// "=" in it (a lookup must match the whole name), one-character names, a
// long value, an empty one.
const std::map<std::string, std::string>& Variables() {
  static const std::map<std::string, std::string> kVariables = {
      {"HOME", "/home/dev"}, {"A", "B=C"},  {"AB", "ab"}, {"_", "under"}, {"x1", "$HOME"},
      {"1", "one"},          {"*", "star"}, {"?", "0"},   {"EMPTY", ""},  {"LONG", std::string(300, 'L')},
  };
  return kVariables;
}

std::string Lookup(std::string_view name) {
  auto it = Variables().find(std::string(name));
  return it == Variables().end() ? std::string() : it->second;
}

bool IsSpecial(char c) {
  return c == '*' || c == '#' || c == '$' || c == '@' || c == '!' || c == '?' || c == '-' ||
         (c >= '0' && c <= '9');
}

bool IsNameChar(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The rules, one "$" at a time, written out case by case.
std::string Expected(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$' || i + 1 == text.size()) {
      out += text[i++];
      continue;
    }
    std::string_view rest = text.substr(i + 1);
    if (rest[0] == '{') {
      if (rest.size() > 2 && IsSpecial(rest[1]) && rest[2] == '}') {
        out += Lookup(rest.substr(1, 1));
        i += 4;
        continue;
      }
      std::size_t close = rest.find('}');
      if (close == std::string_view::npos) {
        i += 2;  // "${" dropped, the rest kept
      } else {
        std::string_view inside = rest.substr(1, close - 1);
        std::size_t dash = inside.find(":-");
        if (dash != std::string_view::npos && dash > 0) {
          // "${NAME:-default}": the default stands in for an unset or empty NAME.
          std::string value = Lookup(inside.substr(0, dash));
          out += value.empty() ? std::string(inside.substr(dash + 2)) : value;
        } else {
          out += Lookup(inside);  // "${}" looks up "" and adds nothing
        }
        i += close + 2;
      }
      continue;
    }
    if (IsSpecial(rest[0])) {
      out += Lookup(rest.substr(0, 1));
      i += 2;
      continue;
    }
    std::size_t n = 0;
    while (n < rest.size() && IsNameChar(rest[n])) ++n;
    if (n == 0) {
      out += '$';
      i += 1;
      continue;
    }
    out += Lookup(rest.substr(0, n));
    i += 1 + n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clearenv();
  for (const auto& [name, value] : Variables()) setenv(name.c_str(), value.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string expanded = orvo::config::ExpandEnv(text);
  if (text.find('$') == std::string_view::npos) {
    FUZZ_CHECK(expanded == text, "a text without $ is unchanged");
  }
  FUZZ_CHECK(expanded == Expected(text), "expansion follows the rules");
  return 0;
}
