/*
 * Maps a build variant and target system to the name of an output directory, and checks separately
 * that a variant is a single path element. The naming function does not run that check itself, so
 * callers with outside input need both.
 */
#include "build/naming.h"

#include <cctype>

#include "base/strings.h"

namespace orvo::build {

namespace {

std::string variantDirName(const types::Variant& variant) {
  std::string lower = base::ToLower(variant);
  if (lower == "debug") return "Debug";
  if (lower == "release") return "Release";
  if (lower == "official") return "Official";
  if (lower == "component") return "Component";
  // Also keeps lower[0] below from touching an empty string.
  if (lower.empty()) return "Release";
  // toupper is undefined for negative values, which a plain char can hold.
  lower[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0])));
  return lower;
}

}  // namespace

std::string OutputDirName(const types::Variant& variant, const types::OS& targetOS) {
  std::string name = variantDirName(variant);
  if (targetOS == "android") return "android_" + name;
  if (targetOS == "ios") return "ios_" + name;
  return name;
}

Status CheckVariant(const types::Variant& variant) {
  // An empty variant is refused here, although OutputDirName has a name for it.
  bool plain = !variant.empty() && variant != "." && variant != ".." &&
               variant.find_first_of("/\\") == std::string::npos;
  if (plain) return Ok();
  return Failf(
      "invalid variant {}: a variant is one plain name, without \"/\" or \"\\\" "
      "and not \".\" or \"..\"",
      base::Quote(variant));
}

}  // namespace orvo::build
