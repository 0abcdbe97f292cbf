#pragma once

// Property checks inside fuzz targets: a failed check prints what broke and
// aborts, which libFuzzer reports as a crash and saves the input for.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition, what)                                                                    \
  do {                                                                                                 \
    if (!(condition)) {                                                                                \
      std::fprintf(stderr, "%s:%d: property broken: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
      std::abort();                                                                                    \
    }                                                                                                  \
  } while (0)

namespace orvo::fuzz {

// The error text the frame prints after "Error: " must stay on that line.
inline bool IsOneLine(std::string_view text) { return text.find('\n') == std::string_view::npos; }

}  // namespace orvo::fuzz
