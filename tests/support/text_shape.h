#pragma once

// Output whose parts vary from run to run (dates, durations, paths), checked
// against a shape: literal text with placeholders for the varying parts.
// Matched by hand in one pass per placeholder, so that long outputs cost
// little and no test file pays for compiling a regular-expression engine.
//
// Placeholders:
//   {date}  a diagnostic line's date and time, "2024/01/02 03:04:05"
//   {time}  an RFC 3339 time, "2024-01-02T03:04:05" and "Z" or "+hh:mm"/"-hh:mm"
//   {n}     one or more digits
//   {word}  characters other than blanks, tabs and line ends, or none
//   {any}   characters within one line, or none
//   {some}  characters within one line, at least one
//   {all}   any characters, line ends included, or none
// A "{" that starts none of these is literal.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::testing {

// Whether the whole of `text` has `shape`.
bool MatchesShape(std::string_view text, std::string_view shape);

// The length of the shortest start of `text` that has `shape`, if any does.
std::optional<size_t> ShapePrefix(std::string_view text, std::string_view shape);

// Whether some part of `text` has `shape`.
bool ContainsShape(std::string_view text, std::string_view shape);

// How many parts of `text` have `shape`, taken from the left without
// overlapping.
size_t CountShape(std::string_view text, std::string_view shape);

// `text` with the date and time that start diagnostic lines replaced by
// "<date>": two runs may straddle a second.
std::string BlankDates(std::string_view text);

}  // namespace orvo::testing
