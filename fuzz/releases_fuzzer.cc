// The release service's answer from arbitrary bytes: decoding never
// crashes, refusals are one line, and the newest version chosen is really
// the first of the greatest under an ordering that is consistent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "version/chromium_version.h"

namespace {

using orvo::version::CompareChromiumVersions;

// Reduces a comparison result to -1, 0 or 1, so that the antisymmetry check compares directions
// and not sizes: 7 one way and -1 the other still agree.
int Sign(int n) { return (n > 0) - (n < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto releases = orvo::version::DecodeReleases(body);
  if (!releases) {
    FUZZ_CHECK(orvo::fuzz::IsOneLine(releases.error().message()), "a refusal is one line");
    return 0;
  }
  auto newest = orvo::version::NewestVersion(*releases);
  if (releases->empty()) {
    // With nothing to choose from, the choice has to fail with exactly this text; a change of
    // wording there needs the same change here.
    FUZZ_CHECK(!newest && newest.error().message() == "no stable release found", "an empty list");
    return 0;
  }
  FUZZ_CHECK(newest.has_value(), "a list has a newest version");

  bool seen_equal = false;
  for (const auto& release : *releases) {
    int c = CompareChromiumVersions(release.Version, *newest);
    FUZZ_CHECK(c <= 0, "nothing is newer than the newest");
    // Just the first release that compares equal must match the chosen text exactly. Later ones
    // may compare equal and be spelled differently, so they are passed over.
    if (c == 0 && !seen_equal) {
      FUZZ_CHECK(release.Version == *newest, "the first of equal versions wins");
      seen_equal = true;
    }
  }
  FUZZ_CHECK(seen_equal, "the newest is one of the list");

  std::vector<std::string> versions;
  // The loops below go over triples, so the list is cut to 12 versions: at most 12 * 12 * 12 =
  // 1728 triples for one input, however long its list.
  for (std::size_t i = 0; i < releases->size() && i < 12; ++i) versions.push_back((*releases)[i].Version);
  for (const auto& a : versions) {
    FUZZ_CHECK(CompareChromiumVersions(a, a) == 0, "a version equals itself");
    for (const auto& b : versions) {
      FUZZ_CHECK(Sign(CompareChromiumVersions(a, b)) == -Sign(CompareChromiumVersions(b, a)),
                 "antisymmetric");
      for (const auto& c : versions) {
        if (CompareChromiumVersions(a, b) <= 0 && CompareChromiumVersions(b, c) <= 0) {
          FUZZ_CHECK(CompareChromiumVersions(a, c) <= 0, "transitive");
        }
      }
    }
  }
  return 0;
}
