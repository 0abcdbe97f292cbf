// The orvo.yaml pin rewrite from arbitrary bytes. Whenever the rewrite
// accepts a text: its output reads back as YAML, rewriting it again changes
// nothing, only one stretch of the text changed, and a text that loaded as
// a configuration loads as the same configuration except the pinned
// version.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fuzz_check.h"
#include "version/chromium_version.h"
#include "yaml/document.h"

namespace {

using orvo::config::Config;
using orvo::config::GNArgMap;
using orvo::config::GNValue;

// The same OS key goes to both rewrites and to the lookup that builds the expected configuration,
// so the three always speak of one pin.
constexpr std::string_view kOS = "linux";
const std::string kPin = "999.0.7000.12";

// Declared ahead because SameValue and SameArgs call each other: a mapping value holds arguments,
// which may hold mappings again.
bool SameValue(const GNValue& a, const GNValue& b);

// Walks both maps in step, comparing the entries at equal positions. The size check has to come
// first, since the loop tests only `i` for its end and `j` would run past a shorter map.
bool SameArgs(const GNArgMap& a, const GNArgMap& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !SameValue(i->second, j->second)) return false;
  }
  return true;
}

// GNValue's own == would call a NaN different from itself.
bool SameValue(const GNValue& a, const GNValue& b) {
  // From here on only the field belonging to the shared kind is compared; an integer 1 and a float
  // 1.0 already differ here.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case GNValue::Kind::kNull: return true;
    case GNValue::Kind::kBool: return a.boolean == b.boolean;
    case GNValue::Kind::kInt: return a.integer == b.integer;
    case GNValue::Kind::kFloat: return (std::isnan(a.number) && std::isnan(b.number)) || a.number == b.number;
    case GNValue::Kind::kString: return a.text == b.text;
    case GNValue::Kind::kList:
      if (a.list.size() != b.list.size()) return false;
      for (std::size_t i = 0; i < a.list.size(); ++i) {
        if (!SameValue(a.list[i], b.list[i])) return false;
      }
      return true;
    case GNValue::Kind::kMap: return SameArgs(a.map, b.map);
  }
  // Each case above returns, so only a kind outside those listed gets this far.
  return false;
}

bool SameBuilds(const std::map<std::string, orvo::config::BuildConfig>& a,
                const std::map<std::string, orvo::config::BuildConfig>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !SameArgs(i->second.GNArgs, j->second.GNArgs) ||
        i->second.ChromiumVersion != j->second.ChromiumVersion ||
        i->second.OrvoVersion != j->second.OrvoVersion) {
      return false;
    }
  }
  return true;
}

// Symlinks and replacements are compared by position, so the same rules in another order count as
// a difference.
bool SameConfig(const Config& a, const Config& b) {
  if (a.Project.Name != b.Project.Name || a.Patches != b.Patches || a.Overrides != b.Overrides) return false;
  if (a.Symlinks.size() != b.Symlinks.size() || a.Replacements.size() != b.Replacements.size()) return false;
  for (std::size_t i = 0; i < a.Symlinks.size(); ++i) {
    if (a.Symlinks[i].Source != b.Symlinks[i].Source || a.Symlinks[i].Target != b.Symlinks[i].Target) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.Replacements.size(); ++i) {
    const auto& x = a.Replacements[i];
    const auto& y = b.Replacements[i];
    if (x.Find != y.Find || x.Replace != y.Replace || x.CaseSensitive != y.CaseSensitive) return false;
  }
  return SameArgs(a.GNArgs, b.GNArgs) && SameBuilds(a.Build.OS, b.Build.OS) &&
         SameBuilds(a.Build.Variant, b.Build.Variant);
}

// The text as the tool would load it, or nothing when it would refuse it.
std::optional<Config> Load(std::string_view text) {
  auto parsed = orvo::config::ParseConfig(text);
  if (!parsed) return std::nullopt;
  // Defaults are filled in place before validation, so SameConfig later compares completed values
  // on both sides.
  if (!orvo::config::SetDefaults(*parsed) || !orvo::config::ValidateConfig(*parsed)) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto rewritten = orvo::version::PinChromiumVersionInText(text, kPin, std::string(kOS));
  if (!rewritten) {
    FUZZ_CHECK(orvo::fuzz::IsOneLine(rewritten.error().message()), "a refusal is one line");
    return 0;
  }

  auto reread = orvo::yaml::ParseDocument(*rewritten);
  // Printed before the check, because a failed FUZZ_CHECK aborts and the text would be lost.
  if (!reread)
    std::fprintf(stderr, "rewritten:\n%s\nerror: %s\n", rewritten->c_str(), reread.error().message().c_str());
  FUZZ_CHECK(reread.has_value(), "the rewritten file is YAML");
  // Comments and layout stay: apart from the pin's own text, and a line
  // that adds a missing pin, the file keeps its bytes.
  std::size_t prefix = 0;
  while (prefix < text.size() && prefix < rewritten->size() && text[prefix] == (*rewritten)[prefix]) ++prefix;
  // The suffix may use only what the prefix left over, in both texts. For "aa" turned into "aaa"
  // the prefix is 2 and the suffix stays 0; without the bound it would reach 2, and the length 3 -
  // 2 - 2 below would wrap around.
  std::size_t suffix = 0;
  while (suffix < text.size() - prefix && suffix < rewritten->size() - prefix &&
         text[text.size() - 1 - suffix] == (*rewritten)[rewritten->size() - 1 - suffix]) {
    ++suffix;
  }
  // What the new text has between the common ends: turning 999.0.6000.12 into 999.0.7000.12 leaves
  // just "7".
  std::string_view inserted =
      std::string_view(*rewritten).substr(prefix, rewritten->size() - prefix - suffix);
  std::size_t breaks = 0;
  std::size_t visible = 0;
  for (char c : inserted) {
    if (c == '\n') ++breaks;
    if (c != ' ' && c != '\n' && c != '\r') ++visible;
  }
  // One line break allows for an added line. The pin has 13 characters, so up to 45 visible ones
  // pass; spaces and carriage returns are not counted, which leaves indentation free.
  FUZZ_CHECK(breaks <= 1 && visible <= kPin.size() + 32, "only the pin's text changes");
  auto again = orvo::version::PinChromiumVersionInText(*rewritten, kPin, std::string(kOS));
  FUZZ_CHECK(again && *again == *rewritten, "rewriting twice changes nothing more");

  std::optional<Config> before = Load(text);
  // A text can be rewritten without being a valid configuration; for those the checks on the text
  // above are all that applies.
  if (!before) return 0;
  std::optional<Config> after = Load(*rewritten);
  if (!after) std::fprintf(stderr, "rewritten:\n%s\n", rewritten->c_str());
  FUZZ_CHECK(after.has_value(), "a loadable file stays loadable");

  Config expected = *before;
  auto pinned = expected.Build.OS.find(std::string(kOS));
  // Without an entry for this OS the expectation stays as loaded, so the rewrite must then leave
  // the configuration's meaning unchanged.
  if (pinned != expected.Build.OS.end()) pinned->second.ChromiumVersion = kPin;
  if (!SameConfig(expected, *after)) std::fprintf(stderr, "rewritten:\n%s\n", rewritten->c_str());
  FUZZ_CHECK(SameConfig(expected, *after), "only the pin changes");
  return 0;
}
