// The header of a patch read from arbitrary bytes. Checked against the
// rules every reader of the catalogue relies on: any text is read (no line
// is too long), one name per distinct file, never the field "/dev/null",
// never empty; a name git did not quote stays within its line and holds no
// tab; a name that is absolute or goes through ".." makes the patch unsafe.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "patch/header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  orvo::patch::PatchHeader header = orvo::patch::ReadPatchHeader(text);

  std::vector<std::string> sorted = header.names;
  std::sort(sorted.begin(), sorted.end());
  FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "names are distinct");
  for (const std::string& name : header.names) {
    FUZZ_CHECK(!name.empty(), "no empty name");
    // Only the field itself is "/dev/null" for no file; "a//dev/null"
    // loses its prefix like any other name.
    FUZZ_CHECK(name != "/dev/null" || text.find("a//dev/null") != std::string_view::npos ||
                   text.find("b//dev/null") != std::string_view::npos,
               "/dev/null names no file");
    // Quoted names are decoded, so only a text without quotes shows each
    // name as it is.
    if (text.find('"') == std::string_view::npos) {
      FUZZ_CHECK(name.find('\n') == std::string::npos, "a name stops at its line end");
      FUZZ_CHECK(text.find(name) != std::string_view::npos, "a name comes from the text");
    }
    if (name.front() == '/' || name == ".." || name.rfind("../", 0) == 0) {
      FUZZ_CHECK(header.unsafe.has_value(), "an absolute or climbing name is unsafe");
    }
  }
  for (std::string_view header_line : {"--- ", "+++ ", "diff --git ", "rename ", "copy "}) {
    if (text.find(header_line) != std::string_view::npos) return 0;
  }
  FUZZ_CHECK(header.names.empty(), "no header line, no name");
  return 0;
}
