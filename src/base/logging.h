#pragma once

// Two kinds of output that never mix:
// - the console log of the `orvo apply` pipeline: stdout lines indented by
//   two spaces per level;
// - diagnostics: stderr lines prefixed with the local date and time
//   ("YYYY/MM/DD HH:MM:SS "), for messages that are not command output.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"

namespace orvo::logging {

void Indent();
// Lowers the level by one unless it is already 0.
void Outdent();
// Resets the level to 0 (tests).
void ResetIndent();

// Writes `text` to stdout behind the indentation prefix. Only the text
// before the first line break is indented, as with a prefixed format.
void InfoText(std::string_view text);

template <class... Args>
void Infof(fmt::format_string<Args...> format, Args&&... args) {
  InfoText(fmt::format(format, std::forward<Args>(args)...));
}

// Writes `text` to stderr in one write, after what went to stdout before
// it: the two streams then come out in the order they were written
// wherever they lead, and writers sharing stderr do not split the text.
void StderrText(std::string_view text);

template <class... Args>
void Stderrf(fmt::format_string<Args...> format, Args&&... args) {
  StderrText(fmt::format(format, std::forward<Args>(args)...));
}

// Writes one diagnostic line to stderr; a line end is added when missing.
void DiagText(std::string_view text);

template <class... Args>
void Logf(fmt::format_string<Args...> format, Args&&... args) {
  DiagText(fmt::format(format, std::forward<Args>(args)...));
}

// What a failed write to stdout (errno `err`) reads as:
// "failed to write to standard output: <reason>".
Error StdoutError(int err);

// The "YYYY/MM/DD HH:MM:SS " prefix for the current local time.
std::string DiagPrefix();

}  // namespace orvo::logging
