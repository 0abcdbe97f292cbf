/*
 * Checks a version's shape in one left-to-right scan, without converting digits to numbers.
 */
#include "version/version.h"

namespace orvo::version {

bool IsValidChromiumVersion(std::string_view text) {
  int runs = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // True for empty text, a leading dot, or "1..2" after its first dot.
    if (i == start) return false;
    ++runs;
    if (i == text.size()) return runs == 4;
    if (text[i] != '.' || runs == 4) return false;
    ++i;
  }
}

}  // namespace orvo::version
