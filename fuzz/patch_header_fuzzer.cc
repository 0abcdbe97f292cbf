// The target names read from a patch's "--- " and "+++ " lines, from
// arbitrary bytes. Checked against the rules a reader of the catalogue
// relies on: the 64 KiB line limit, one name per distinct header, never the
// field "/dev/null", never empty; a name git did not quote stays within its
// line and holds no tab.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "patch/catalogue.h"

namespace {

bool HasOverlongLine(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::size_t length = end == std::string_view::npos ? text.size() : end;
    if (length + 1 > 65536) return true;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto names = orvo::patch::ExtractFilesFromPatchText(text);
  FUZZ_CHECK(names.has_value() != HasOverlongLine(text), "only an over-long line is refused");
  if (!names) return 0;

  std::vector<std::string> sorted = *names;
  std::sort(sorted.begin(), sorted.end());
  FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "names are distinct");
  for (const std::string& name : *names) {
    FUZZ_CHECK(!name.empty(), "no empty name");
    // Only the field itself is "/dev/null" for no file; "a//dev/null"
    // loses its prefix like any other name.
    FUZZ_CHECK(name != "/dev/null" || text.find("a//dev/null") != std::string_view::npos ||
                   text.find("b//dev/null") != std::string_view::npos,
               "/dev/null names no file");
    // Quoted names are decoded, so only a text without quotes shows each
    // name as it is.
    if (text.find('"') == std::string_view::npos) {
      FUZZ_CHECK(name.find_first_of("\t\n") == std::string::npos,
                 "a name stops at a tab and at its line end");
      FUZZ_CHECK(text.find(name) != std::string_view::npos, "a name comes from the text");
    }
  }
  if (text.find("--- ") == std::string_view::npos && text.find("+++ ") == std::string_view::npos) {
    FUZZ_CHECK(names->empty(), "no header line, no name");
  }
  return 0;
}
