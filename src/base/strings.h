#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo::base {

// Double-quoted with Go-style escapes (the "%q" of the tool's messages).
std::string Quote(std::string_view text);
// `text` with line breaks and other control bytes written as escapes ("\n",
// "\t", "\r", "\x01"), everything else as it is: for a user's text inside a
// message that must stay one line.
std::string OneLine(std::string_view text);
// Whether `text` is well-formed UTF-8 (no stray, overlong or surrogate
// sequences).
bool ValidUTF8(std::string_view text);
// Elements between square brackets separated by blanks (the "%v" of a list).
std::string ListText(const std::vector<std::string>& items);
std::string JoinStrings(const std::vector<std::string>& items, std::string_view sep);
// Splits at every `sep`; empty pieces are kept ("" gives one empty piece).
std::vector<std::string> Split(std::string_view text, char sep);
// Takes the next line of `rest` off it into `line`, without its "\n";
// false once `rest` is empty. A last line without "\n" is a line, and no
// empty line follows a final "\n". A "\r" before the "\n" stays.
//   for (std::string_view line; base::NextLine(rest, line);) ...
bool NextLine(std::string_view& rest, std::string_view& line);
// The lines of `text` as NextLine takes them; they point into `text`.
std::vector<std::string_view> SplitLines(std::string_view text);
// Without leading and trailing white space (blank, \t, \n, \v, \f, \r).
std::string_view TrimSpace(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
std::string ToLower(std::string_view text);
// The number of single-byte insertions, deletions and substitutions that
// turn `a` into `b` (Levenshtein distance).
size_t EditDistance(std::string_view a, std::string_view b);
// The system's reason for an errno value, starting in lower case as it
// reads inside a message ("no such file or directory").
std::string ErrnoText(int err);

}  // namespace orvo::base
