/*
 * Replaces whole-word matches of configured texts in a piece of raw XML text, leaving protected
 * texts and addresses alone. The constructor escapes every rule and protected text once for each
 * of three contexts (character data, double-quoted and single-quoted values), so Apply can compare
 * with the file's bytes without decoding them. Apply runs the rules in order over a working copy,
 * collects the spans a match must respect, and tests each hit against them and against the
 * characters on both sides. It changes no member.
 */
#include "rebrand/rules.h"

#include <algorithm>
#include <utility>

#include "rebrand/xml_scan.h"

namespace orvo::rebrand {

namespace {

int contextOf(char quote) { return quote == '"' ? 1 : quote == '\'' ? 2 : 0; }
// The inverse of contextOf: entry n is the quote whose context is n, so the forms the constructor
// builds by index are the ones Apply picks by quote.
constexpr char kQuotes[3] = {0, '"', '\''};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters change, byte for byte, so the result keeps its length and an offset found in
// it is also valid in the original text. Apply depends on that.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// The code point that ends just before `at`, or 0 at the start.
char32_t codePointBefore(std::string_view text, size_t at) {
  if (at == 0) return 0;
  size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
  auto lead = static_cast<unsigned char>(text[start]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
  // The mask keeps 5, 4 or 3 bits of the lead byte for sequences of 2, 3 or 4 bytes. For "é",
  // bytes c3 a9: 0xc3 & 0x1f = 3, then 3 << 6 | 0x29 = 0xe9.
  char32_t cp = lead & (0x3f >> extra);
  for (size_t i = start + 1; i < at; ++i) cp = cp << 6 | (static_cast<unsigned char>(text[i]) & 0x3f);
  return cp;
}

// The code point that starts at `at`, or 0 at the end.
char32_t codePointAt(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
  char32_t cp = lead & (0x3f >> extra);
  // The size test ends the loop early when the text stops in the middle of a sequence.
  for (int i = 1; i <= extra && at + i < text.size(); ++i) {
    cp = cp << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3f);
  }
  return cp;
}

using Span = std::pair<size_t, size_t>;  // [first, second)

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

bool endsAddress(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '<' || c == '>' || c == '"' || c == '\'';
}

// Addresses with a scheme: "chrome://settings", "https://x.org/a".
void addAddresses(std::string_view text, std::vector<Span>& spans) {
  for (size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 3)) {
    size_t begin = at;
    while (begin > 0 && isSchemeChar(text[begin - 1])) --begin;
    if (begin == at) continue;
    size_t end = at + 3;
    while (end < text.size() && !endsAddress(text[end])) ++end;
    spans.emplace_back(begin, end);
  }
}

// "&amp;", "&#8217;": a match may hold one whole, never cut one in half.
void addEntities(std::string_view text, std::vector<Span>& spans) {
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    size_t semi = text.find(';', at);
    if (semi == std::string_view::npos || semi - at > 12) continue;
    spans.emplace_back(at, semi + 1);
  }
}

bool overlaps(const std::vector<Span>& spans, size_t begin, size_t end) {
  return std::any_of(spans.begin(), spans.end(),
                     [&](const Span& s) { return s.first < end && begin < s.second; });
}

// Whether [begin, end) starts or ends inside one of `spans`.
bool cuts(const std::vector<Span>& spans, size_t begin, size_t end) {
  // Strict on both sides, so a match may begin or end exactly where an entity does. In "&amp;",
  // span [0, 5), a match of "amp" at [1, 4) is refused, while one covering all five bytes passes.
  auto inside = [](const Span& s, size_t at) { return s.first < at && at < s.second; };
  return std::any_of(spans.begin(), spans.end(),
                     [&](const Span& s) { return inside(s, begin) || inside(s, end); });
}

}  // namespace

bool IsWordCodePoint(char32_t cp) {
  // The value 0, which the code point readers give at either end of the text, is no word
  // character, so a match may touch the start or the end.
  if (cp < 0x80) {
    return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  }
  // Latin-1 punctuation and symbols, except the ordinal indicators and the
  // micro sign; the multiplication and division signs.
  if (cp <= 0xbf) return cp == 0xaa || cp == 0xb5 || cp == 0xba;
  if (cp == 0xd7 || cp == 0xf7) return false;
  // Scripts written without spaces between words: Thai, Lao, Myanmar,
  // Khmer, CJK punctuation, kana, Bopomofo, Han, Yi, halfwidth kana.
  const std::pair<char32_t, char32_t> boundaries[] = {
      {0x0e00, 0x0eff}, {0x1000, 0x109f}, {0x1780, 0x17ff},   {0x2000, 0x2bff},  // punctuation, symbols
      {0x2e00, 0x2e7f}, {0x3000, 0x31ff}, {0x3400, 0x4dbf},   {0x4e00, 0x9fff},   {0xa000, 0xa4cf},
      {0xf900, 0xfaff}, {0xfe30, 0xfe4f}, {0xff00, 0xff0f},   {0xff1a, 0xff20},   {0xff3b, 0xff40},
      {0xff5b, 0xff65}, {0xff66, 0xff9f}, {0x1f000, 0x1faff}, {0x20000, 0x3ffff},
  };
  for (const auto& [first, last] : boundaries) {
    if (cp >= first && cp <= last) return false;
  }
  return true;
}

Rewriter::Rewriter(const std::vector<config::ReplacementRule>& rules,
                   const std::vector<std::string>& protect) {
  for (const auto& rule : rules) {
    // An empty find would match at every position, and Apply, which goes on from the end of a
    // match, would never advance past it.
    if (rule.Find.empty()) continue;
    Rule& r = rules_.emplace_back();
    r.caseSensitive = rule.CaseSensitive;
    for (int context = 0; context < 3; ++context) {
      std::string find = EscapeXml(rule.Find, kQuotes[context]);
      r.forms[context].find = rule.CaseSensitive ? find : lowered(find);
      r.forms[context].replace = EscapeXml(rule.Replace, kQuotes[context]);
    }
  }
  for (const auto& text : protect) {
    // An empty text would give empty spans at every offset, and overlaps would then refuse any
    // match longer than one byte.
    if (text.empty()) continue;
    for (int context = 0; context < 3; ++context) {
      protect_[context].push_back(EscapeXml(text, kQuotes[context]));
    }
  }
}

bool Rewriter::Apply(std::string_view raw, char quote, std::string& out) const {
  const int context = contextOf(quote);
  std::string text(raw);
  std::string folded;
  bool changed = false;
  std::vector<Span> kept, entities;
  for (const Rule& rule : rules_) {
    const Forms& forms = rule.forms[context];
    std::string_view haystack = text;
    if (!rule.caseSensitive) {
      folded = lowered(text);
      haystack = folded;
    }
    size_t at = haystack.find(forms.find);
    if (at == std::string_view::npos) continue;

    // Collected anew for each rule, since a replacement by an earlier rule shifts the offsets and
    // may itself bring in an address or a protected text. Rules without a hit never get here.
    kept.clear();
    for (const std::string& p : protect_[context]) {
      for (size_t s = text.find(p); s != std::string::npos; s = text.find(p, s + 1)) {
        kept.emplace_back(s, s + p.size());
      }
    }
    addAddresses(text, kept);
    entities.clear();
    addEntities(text, entities);

    std::string next;
    size_t copied = 0;
    for (; at != std::string_view::npos; at = haystack.find(forms.find, at)) {
      size_t end = at + forms.find.size();
      bool whole = !IsWordCodePoint(codePointBefore(text, at)) && !IsWordCodePoint(codePointAt(text, end));
      if (!whole || overlaps(kept, at, end) || cuts(entities, at, end)) {
        // Tries again one byte further on, as a valid match may overlap the refused one.
        ++at;
        continue;
      }
      next.append(text, copied, at - copied);
      next += forms.replace;
      // With find "foo" and replace "Bar", "Foo and Foobar" matches at 0 and sets copied to 3; the
      // hit at 8 is refused because "b" follows it. The result is "Bar and Foobar". The inserted
      // text is not searched again by the same rule.
      copied = end;
      at = end;
    }
    // A match is never empty, so copied stays 0 only when every hit was refused.
    if (copied == 0) continue;
    next.append(text, copied, std::string::npos);
    text = std::move(next);
    changed = true;
  }
  // Rules can cancel out, as with A to B followed by B to A; that counts as no change. `out` is
  // written only when true is returned.
  if (!changed || text == raw) return false;
  out = std::move(text);
  return true;
}

}  // namespace orvo::rebrand
