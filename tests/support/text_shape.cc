/*
 * Checks text against a shape by cutting the shape into pieces and matching them in order with
 * backtracking. piecesOf builds the list, spanOf gives the range of lengths a placeholder can take
 * at a position, and matchFrom tries those lengths, recursing for the pieces that follow. The
 * public matching functions differ in where they start and whether the match must reach the end of
 * the text. BlankDates stands apart and shares only the date layout and its test.
 */
#include "support/text_shape.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvo::testing {

namespace {

enum class Kind { kText, kDate, kTime, kNumber, kWord, kAny, kSome, kAll };

struct Piece {
  Kind kind;
  std::string text;  // for kText
};

// Literal characters collect in text until a placeholder or the end of the shape closes them into
// one piece: "took {n}ms" gives "took ", kNumber and "ms".
std::vector<Piece> piecesOf(std::string_view shape) {
  static constexpr std::pair<std::string_view, Kind> kPlaceholders[] = {
      {"{date}", Kind::kDate}, {"{time}", Kind::kTime}, {"{n}", Kind::kNumber}, {"{word}", Kind::kWord},
      {"{any}", Kind::kAny},   {"{some}", Kind::kSome}, {"{all}", Kind::kAll},
  };
  std::vector<Piece> pieces;
  std::string text;
  while (!shape.empty()) {
    bool placeholder = false;
    for (const auto& [name, kind] : kPlaceholders) {
      if (!shape.starts_with(name)) continue;
      if (!text.empty()) pieces.push_back({Kind::kText, std::move(text)});
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      text.clear();
      pieces.push_back({kind, ""});
      shape.remove_prefix(name.size());
      placeholder = true;
      break;
    }
    if (placeholder) continue;
    text.push_back(shape.front());
    shape.remove_prefix(1);
  }
  if (!text.empty()) pieces.push_back({Kind::kText, std::move(text)});
  return pieces;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` starts with `layout`, where each 'd' of the layout stands
// for a digit and every other character for itself.
bool startsWithLayout(std::string_view text, std::string_view layout) {
  if (text.size() < layout.size()) return false;
  for (size_t i = 0; i < layout.size(); ++i) {
    if (layout[i] == 'd' ? !isDigit(text[i]) : text[i] != layout[i]) return false;
  }
  return true;
}

constexpr std::string_view kDateLayout = "dddd/dd/dd dd:dd:dd";

// The lengths a placeholder may take at the start of `text`: from `least`
// up to `most`, both included.
struct Span {
  size_t least = 0;
  size_t most = 0;
};

// nullopt means the placeholder cannot match here at all, while a span whose least is 0 lets it
// match nothing, even at the end of the text.
std::optional<Span> spanOf(Kind kind, std::string_view text) {
  auto runOf = [&](auto fits) {
    size_t n = 0;
    while (n < text.size() && fits(text[n])) ++n;
    return n;
  };
  switch (kind) {
    case Kind::kText: break;
    case Kind::kDate:
      if (!startsWithLayout(text, kDateLayout)) return std::nullopt;
      return Span{kDateLayout.size(), kDateLayout.size()};
    case Kind::kTime: {
      constexpr std::string_view kLayout = "dddd-dd-ddTdd:dd:dd";
      if (!startsWithLayout(text, kLayout)) return std::nullopt;
      std::string_view zone = text.substr(kLayout.size());
      if (zone.starts_with('Z')) return Span{kLayout.size() + 1, kLayout.size() + 1};
      if (startsWithLayout(zone, "+dd:dd") || startsWithLayout(zone, "-dd:dd")) {
        return Span{kLayout.size() + 6, kLayout.size() + 6};
      }
      return std::nullopt;
    }
    case Kind::kNumber: {
      size_t n = runOf(isDigit);
      if (n == 0) return std::nullopt;
      // The run may be cut short to leave digits for later pieces: "{n}5" matches "125" with {n}
      // taking "12".
      return Span{1, n};
    }
    case Kind::kWord: return Span{0, runOf([](char c) { return c != ' ' && c != '\t' && c != '\n'; })};
    case Kind::kAny: return Span{0, runOf([](char c) { return c != '\n'; })};
    case Kind::kSome: {
      size_t n = runOf([](char c) { return c != '\n'; });
      if (n == 0) return std::nullopt;
      return Span{1, n};
    }
    case Kind::kAll: return Span{0, text.size()};
  }
  return std::nullopt;
}

// The length of the shortest start of `text` that the pieces from `i` on
// match, the whole of it when `whole` is set.
std::optional<size_t> matchFrom(std::string_view text, const std::vector<Piece>& pieces, size_t i,
                                bool whole) {
  if (i == pieces.size()) {
    if (whole && !text.empty()) return std::nullopt;
    return 0;
  }
  const Piece& piece = pieces[i];
  if (piece.kind == Kind::kText) {
    if (!text.starts_with(piece.text)) return std::nullopt;
    auto rest = matchFrom(text.substr(piece.text.size()), pieces, i + 1, whole);
    if (!rest) return std::nullopt;
    return piece.text.size() + *rest;
  }
  auto span = spanOf(piece.kind, text);
  if (!span) return std::nullopt;
  // Shorter lengths go first, and the first one that lets the rest match stands. For "{any}b" on
  // "aab", 0 and 1 fail and 2 succeeds, giving 3. With whole set, a length that leaves text over
  // fails further down and the next is tried.
  for (size_t n = span->least; n <= span->most; ++n) {
    if (auto rest = matchFrom(text.substr(n), pieces, i + 1, whole)) return n + *rest;
  }
  return std::nullopt;
}

}  // namespace

bool MatchesShape(std::string_view text, std::string_view shape) {
  return matchFrom(text, piecesOf(shape), 0, true).has_value();
}

std::optional<size_t> ShapePrefix(std::string_view text, std::string_view shape) {
  return matchFrom(text, piecesOf(shape), 0, false);
}

bool ContainsShape(std::string_view text, std::string_view shape) {
  const std::vector<Piece> pieces = piecesOf(shape);
  // The end of the text is tried too, so a shape that can match nothing is found even in an empty
  // text.
  for (size_t at = 0; at <= text.size(); ++at) {
    if (matchFrom(text.substr(at), pieces, 0, false)) return true;
  }
  return false;
}

size_t CountShape(std::string_view text, std::string_view shape) {
  const std::vector<Piece> pieces = piecesOf(shape);
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    auto length = matchFrom(text.substr(at), pieces, 0, false);
    if (!length) {
      ++at;
      continue;
    }
    ++count;
    // A match of length 0 still moves on by one, or the loop would not end; "{word}" therefore
    // counts 2 in "ab".
    at += std::max<size_t>(*length, 1);
  }
  return count;
}

std::string BlankDates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool lineStart = true;
  while (!text.empty()) {
    // A date counts only at a line start and with a blank after it: "2024/01/02 03:04:05 ready"
    // becomes "<date> ready", while the same date in mid-line or ending the text is copied
    // unchanged.
    if (lineStart && startsWithLayout(text, kDateLayout) && text.size() > kDateLayout.size() &&
        text[kDateLayout.size()] == ' ') {
      out += "<date> ";
      text.remove_prefix(kDateLayout.size() + 1);
      lineStart = false;
      continue;
    }
    if (text.empty()) break;
    lineStart = text.front() == '\n';
    out.push_back(text.front());
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace orvo::testing
