// orvo.yaml from arbitrary bytes: parsing, defaults and validation must
// never crash, hang or exhaust memory, the reader's refusals are one line
// of text, and an accepted file really satisfies what validation promises.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fuzz_check.h"
#include "version/version.h"

using orvo::config::Config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = orvo::config::ParseConfig(text);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().message().empty(), "a refusal says why");
    FUZZ_CHECK(orvo::fuzz::IsOneLine(parsed.error().message()), "a refusal is one line");
    return 0;
  }

  Config config = std::move(*parsed);
  FUZZ_CHECK(orvo::config::SetDefaults(config).has_value(), "defaults cannot fail");
  FUZZ_CHECK(config.Patches.ends_with('/') && config.Overrides.ends_with('/'),
             "the folders end with a slash");
  Config again = config;
  FUZZ_CHECK(orvo::config::SetDefaults(again).has_value(), "defaults cannot fail");
  FUZZ_CHECK(again.Patches == config.Patches && again.Overrides == config.Overrides,
             "defaults are idempotent");

  // Validation messages quote the file's values exactly as the tool's
  // messages are worded, line breaks included; only their presence counts.
  auto valid = orvo::config::ValidateConfig(config);
  if (!valid) {
    FUZZ_CHECK(!valid.error().message().empty(), "a refusal says why");
    return 0;
  }
  FUZZ_CHECK(!config.Project.Name.empty(), "an accepted file names its project");
  for (const auto& [os, build] : config.Build.OS) {
    FUZZ_CHECK(orvo::version::IsValidChromiumVersion(build.ChromiumVersion), "chromium_version checked");
    FUZZ_CHECK(orvo::version::IsValidChromiumVersion(build.OrvoVersion), "orvo_version checked");
  }
  for (const auto& rule : config.Symlinks) {
    FUZZ_CHECK(!rule.Source.empty() && !rule.Target.empty(), "symlink rules complete");
  }
  for (const auto& rule : config.Replacements) {
    FUZZ_CHECK(!rule.Find.empty() && !rule.Replace.empty(), "replacement rules complete");
  }

  // What the build command does next with an accepted file: layer the GN
  // arguments for every OS and variant it names.
  for (const auto& [os, build] : config.Build.OS) {
    for (const auto& [variant, settings] : config.Build.Variant) {
      auto args = orvo::config::GetGNArgs(config, os, variant);
      // Both layers exist; what stops them is a variable the values name
      // that this environment does not set (a build would stop there too).
      if (!args) {
        FUZZ_CHECK(args.error().message().find("which is not set") != std::string::npos,
                   "only an unset variable stops the layers");
        continue;
      }
      for (const auto& [key, value] : settings.GNArgs) {
        FUZZ_CHECK(args->contains(key), "the variant's arguments are in the result");
      }
    }
  }
  return 0;
}
