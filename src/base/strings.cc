/*
 * Text helpers for messages and parsing that hold no state between calls. Quote and ValidUTF8
 * share one decoder, which takes a sequence off the front of the text and marks malformed input
 * instead of failing; the other functions work on bytes and leave non-ASCII ones as they are. Line
 * splitting and trimming return views into the caller's buffer, which must outlive them, while the
 * functions that build or change text return new strings.
 */
#include "base/strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace orvo::base {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the UTF-8 sequence at the start of `text` into `rune` and returns
// its length. Overlong forms, surrogates and values past U+10FFFF count as
// a single invalid byte (rune kInvalid), so no input is ever skipped.
size_t decodeRune(std::string_view text, char32_t& rune) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // The bounds test comes first, so a sequence cut off by the end of the text counts as invalid
  // and nothing past the end is read.
  auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  // Read without a check: `text` must not be empty.
  unsigned char lead = byte(0);
  rune = kInvalid;
  if (lead < 0x80) {
    rune = lead;
    return 1;
  }
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they are left out. C3 A9 gives 3 <<
  // 6 | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF && continuation(1)) {
    rune = (char32_t{lead} & 0x1F) << 6 | (byte(1) & 0x3F);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && continuation(1) && continuation(2)) {
    char32_t r = (char32_t{lead} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    // E0 80 80 would decode to 0, an overlong form. Returning 1 with `rune` still kInvalid makes
    // the caller resume at the next byte.
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return 1;
    rune = r;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && continuation(1) && continuation(2) && continuation(3)) {
    char32_t r = (char32_t{lead} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 |
                 (char32_t{byte(2)} & 0x3F) << 6 | (byte(3) & 0x3F);
    // F4 90 80 80 passes the lead byte test but gives 0x110000, just past the last code point.
    if (r < 0x10000 || r > 0x10FFFF) return 1;
    rune = r;
    return 4;
  }
  return 1;
}

// Whether a non-ASCII character is shown as itself. Controls, format
// characters, separators other than the blank and private-use characters
// are escaped; everything else (letters, marks such as U+FE0F, symbols,
// pictographs) is printed.
bool isPrintable(char32_t r) {
  struct Range {
    char32_t lo, hi;
  };
  // Both ends are inclusive. The range from 0xD800 spans the surrogates and the private-use area
  // in one entry.
  static constexpr Range kHidden[] = {
      {0x80, 0xA0},        {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
      {0x70F, 0x70F},      {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
      {0x2028, 0x202F},    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
      {0xFEFF, 0xFEFF},    {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
      {0xF0000, 0x10FFFF},
  };
  for (const Range& range : kHidden) {
    if (r >= range.lo && r <= range.hi) return false;
  }
  return true;
}

}  // namespace

bool ValidUTF8(std::string_view text) {
  while (!text.empty()) {
    char32_t rune;
    text.remove_prefix(decodeRune(text, rune));
    if (rune == kInvalid) return false;
  }
  return true;
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass through undecoded. A backslash is not escaped either, so the result
    // cannot be turned back into the input for certain.
    if (byte >= 0x20 && byte != 0x7f) {
      out.push_back(c);
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += fmt::format("\\x{:02x}", byte);
    }
  }
  return out;
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  while (!text.empty()) {
    char32_t r;
    size_t width = decodeRune(text, r);
    std::string_view raw = text.substr(0, width);
    text.remove_prefix(width);
    if (r == kInvalid) {
      // Only one byte was consumed, so a truncated E2 82 comes out as \xe2\x82.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(raw[0]));
      continue;
    }
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
      continue;
    }
    // isPrintable's table starts at 0x80, so ASCII needs its own test here.
    if (r < 0x80 ? (r >= 0x20 && r < 0x7F) : isPrintable(r)) {
      out.append(raw);
      continue;
    }
    switch (r) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (r < 0x20 || r == 0x7F) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
        } else if (r < 0x10000) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
        } else {
          out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string ListText(const std::vector<std::string>& items) { return "[" + JoinStrings(items, " ") + "]"; }

std::string JoinStrings(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(items[i]);
  }
  return out;
}

std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    // After a final separator `start` equals the size, where substr still gives an empty piece:
    // "a,,b," yields "a", "", "b", "".
    start = at + 1;
  }
}

bool NextLine(std::string_view& rest, std::string_view& line) {
  if (rest.empty()) return false;
  std::size_t end = rest.find('\n');
  line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::string_view line; NextLine(text, line);) lines.push_back(line);
  return lines;
}

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // A non-space byte exists by now, so this search succeeds and `last` is at least `first`.
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // ASCII letters only, whatever the locale, so UTF-8 sequences stay intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Keeps a single row of the distance table: after pass i, row[j] is the distance from the first i
// bytes of `a` to the first j of `b`. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1, so
// the result is 1.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs the previous row's value as
      // its diagonal.
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace orvo::base
