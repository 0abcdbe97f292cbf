/*
 * Decides what a plain scalar means and how a text must be written to keep its meaning.
 * ResolvePlain tries null, boolean, integer and float in turn and leaves the rest as text.
 * TextScalar works the other way: it writes a text plain only if PlainSafe finds no syntax in it
 * and MayReadAsNonString finds no other type. That second check asks ResolvePlain first, so a
 * change to the reading rules reaches the writing side too. The functions keep no state between
 * calls.
 */
#include "yaml/scalar.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/strings.h"

namespace orvo::yaml {
namespace {

// False for an empty string, which is how callers refuse a bare "0x", a lone sign or an exponent
// without digits. The range test beside the hexadecimal one works for bases up to 10.
bool isDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                         : (c >= '0' && c < static_cast<char>('0' + base));
    if (!ok) return false;
  }
  return true;
}

// Exactly these spellings count; "tRUE" is a text to this reader.
std::optional<bool> coreBool(std::string_view v) {
  if (v == "true" || v == "True" || v == "TRUE") return true;
  if (v == "false" || v == "False" || v == "FALSE") return false;
  return std::nullopt;
}

bool isCoreNull(std::string_view v) {
  return v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL";
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isDecimalFloat(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  std::size_t intStart = i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  bool intDigits = i > intStart;
  bool fracDigits = false;
  if (i < v.size() && v[i] == '.') {
    ++i;
    std::size_t fracStart = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    fracDigits = i > fracStart;
  }
  // At least one side of the point needs a digit: "1." and ".5" pass, "." does not.
  if (!intDigits && !fracDigits) return false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    if (!isDigits(v.substr(i), 10)) return false;
    return true;
  }
  // Anything left over makes it a text: "1.2.3" stops at the second point.
  return i == v.size();
}

std::optional<double> coreFloat(std::string_view v) {
  std::string_view unsignedPart = v;
  double sign = 1;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    sign = v[0] == '-' ? -1 : 1;
    unsignedPart = v.substr(1);
  }
  if (unsignedPart == ".inf" || unsignedPart == ".Inf" || unsignedPart == ".INF") {
    return sign * std::numeric_limits<double>::infinity();
  }
  // Tested against `v` with its sign, so "-.nan" stays a text while "-.inf" is a number.
  if (v == ".nan" || v == ".NaN" || v == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  // Needed before strtod, which also takes "inf", "nan" and hexadecimal floats that the core
  // schema reads as text.
  if (!isDecimalFloat(v)) return std::nullopt;
  // strtod follows the "C" locale here: the tool never changes LC_NUMERIC.
  std::string copy(v);
  // An exponent too large for a double gives infinity, and the value is still a float.
  return std::strtod(copy.c_str(), nullptr);
}

// A whole number of the core schema; a decimal too large for 64 bits falls
// back to a float, a hexadecimal or octal one to text.
std::optional<PlainValue> coreInteger(std::string_view v) {
  int base = 10;
  std::string_view number = v;  // what from_chars reads: it knows "-", not "+" or prefixes
  std::string_view digits = v;
  // A prefix is recognised only at the very start, so "-0x1F" goes to the sign branch, where its
  // "x" fails the decimal digit test. "0o17" gives 15, while "017" is decimal 17.
  if (v.starts_with("0x") || v.starts_with("0o")) {
    base = v[1] == 'x' ? 16 : 8;
    number = digits = v.substr(2);
  } else if (v.starts_with('+') || v.starts_with('-')) {
    digits = v.substr(1);
    if (v[0] == '+') number = digits;
  }
  if (!isDigits(digits, base)) return std::nullopt;
  PlainValue value;
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n, base);
  // With the digits checked, a failure here means the number does not fit: 9223372036854775807 is
  // an integer, one more is not.
  if (ec == std::errc() && end == number.data() + number.size()) {
    value.kind = PlainValue::Kind::kInt;
    value.integer = n;
    return value;
  }
  if (base != 10) return std::nullopt;
  value.kind = PlainValue::Kind::kFloat;
  // Dereferencing is fine because an optional sign and decimal digits also satisfy isDecimalFloat.
  value.number = *coreFloat(v);
  return value;
}

// Base 0 lets strtoll take hexadecimal and leading-zero octal too. The first test refuses text
// from which nothing was read, the second a number with something after it. Overflow is not looked
// at, since only the spelling matters.
bool fullyParses(std::string_view text, bool floating) {
  std::string copy(text);
  char* end = nullptr;
  if (floating) {
    (void)std::strtod(copy.c_str(), &end);
  } else {
    (void)std::strtoll(copy.c_str(), &end, 0);
  }
  return end != copy.c_str() && *end == '\0';
}

// Numbers in the spellings of YAML 1.1 and 1.2, case aside:
//   [-+]?( [0-9][0-9_]*
//        | 0x[0-9a-f_]+ | 0o[0-7_]+ | 0b[01_]+
//        | [0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?
//        | (\.[0-9_]+ | [0-9][0-9_]*(\.[0-9_]*)?)(e[-+]?[0-9]+)?
//        | \.?(inf|infinity|nan) )
bool isNumberSpelling(std::string_view text) {
  // Written out for ASCII instead of using <cctype>, so the result does not depend on the locale.
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Takes the digits and underscores at the front of `rest`; how many.
  auto takeDigitsAndUnderscores = [&](std::string_view& rest) {
    size_t n = 0;
    while (n < rest.size() && (isDigit(rest[n]) || rest[n] == '_')) ++n;
    rest.remove_prefix(n);
    return n;
  };
  std::string_view s = text;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);

  std::string word;
  // The point is optional here, so both "inf" and ".inf" match, in any case.
  for (char c : s.starts_with('.') ? s.substr(1) : s) word.push_back(lower(c));
  if (word == "inf" || word == "infinity" || word == "nan") return true;

  // More than two characters are required, so "0x" alone is no number. A prefix whose digits do
  // not fit falls through to the decimal rules, which then refuse the letter.
  if (s.size() > 2 && s[0] == '0') {
    auto all = [&](auto fits) {
      for (char c : s.substr(2)) {
        if (c != '_' && !fits(lower(c))) return false;
      }
      return true;
    };
    char base = lower(s[1]);
    if (base == 'x' && all([&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); })) return true;
    if (base == 'o' && all([](char c) { return c >= '0' && c <= '7'; })) return true;
    if (base == 'b' && all([](char c) { return c == '0' || c == '1'; })) return true;
  }

  std::string_view rest = s;
  // The first character must be a digit, as "_1" is a word rather than a number.
  const bool whole = !rest.empty() && isDigit(rest.front());
  if (whole) {
    takeDigitsAndUnderscores(rest);
    if (rest.starts_with(':')) {
      // Sexagesimal: each group is one digit, or two of which the first is 0 to 5.
      while (rest.starts_with(':')) {
        rest.remove_prefix(1);
        size_t n = 0;
        while (n < rest.size() && isDigit(rest[n])) ++n;
        // "22:22" passes and so counts as a number, while "8080:80" fails because its second group
        // starts with 8.
        if (n == 0 || n > 2 || (n == 2 && rest[0] > '5')) return false;
        rest.remove_prefix(n);
      }
      if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        takeDigitsAndUnderscores(rest);
      }
      return rest.empty();
    }
  }
  if (rest.starts_with('.')) {
    rest.remove_prefix(1);
    // "1." needs no digits after the point, but "." on its own does.
    if (takeDigitsAndUnderscores(rest) == 0 && !whole) return false;
  } else if (!whole) {
    return false;
  }
  if (!rest.empty() && lower(rest.front()) == 'e') {
    rest.remove_prefix(1);
    if (rest.starts_with('-') || rest.starts_with('+')) rest.remove_prefix(1);
    size_t n = 0;
    while (n < rest.size() && isDigit(rest[n])) ++n;
    if (n == 0) return false;
    rest.remove_prefix(n);
  }
  return rest.empty();
}

bool onePrintableLine(std::string_view text) {
  // Read as unsigned, so the bytes of UTF-8 characters lie above 0x7f and pass. A tab counts as a
  // control character and fails.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

PlainValue ResolvePlain(std::string_view text) {
  PlainValue value;
  if (isCoreNull(text)) {
    value.kind = PlainValue::Kind::kNull;
    return value;
  }
  if (auto b = coreBool(text)) {
    value.kind = PlainValue::Kind::kBool;
    value.boolean = *b;
    return value;
  }
  // Integers come before floats because isDecimalFloat accepts "42" as well.
  if (auto n = coreInteger(text)) return *n;
  if (auto f = coreFloat(text)) {
    value.kind = PlainValue::Kind::kFloat;
    value.number = *f;
  }
  return value;
}

// Errs towards true: a needless true costs a pair of quotes, while a wrong false could let a text
// come back as another type.
bool MayReadAsNonString(std::string_view text) {
  if (ResolvePlain(text).kind != PlainValue::Kind::kText) return true;
  static const std::set<std::string> kWords = {"~",  "null", "true", "false", "yes",
                                               "no", "on",   "off",  "y",     "n"};
  // Lowercasing first covers mixed spellings such as "Yes" and "nULL".
  if (kWords.contains(base::ToLower(text))) return true;
  // Numbers in the spellings of YAML 1.1 and 1.2 (underscores, base
  // prefixes, sexagesimal, infinities), and whatever the C library reads
  // as a number.
  if (isNumberSpelling(text)) return true;
  return fullyParses(text, false) || fullyParses(text, true);
}

bool PlainSafe(std::string_view text, Context context) {
  if (text.empty() || !onePrintableLine(text)) return false;
  if (text.front() == ' ' || text.back() == ' ') return false;
  static constexpr std::string_view kNeverFirst = ",[]{}#&*!|>'\"%@`";
  if (kNeverFirst.find(text.front()) != std::string_view::npos) return false;
  if (text.front() == '-' || text.front() == '?' || text.front() == ':') {
    // These three are indicators only when alone or before a blank: "-x" may stand plain, "- x"
    // would start a list item.
    if (text.size() == 1 || text[1] == ' ') return false;
  }
  // Document markers at the start of a line.
  if (text.starts_with("---") || text.starts_with("...")) return false;
  // Inside a plain scalar, "a: b" would read as a mapping and "a #b" would lose its end to a
  // comment. "a:b" and "a#b" are unaffected.
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
  if (text.back() == ':') return false;
  // In flow style these characters end the scalar wherever they stand; in block style "a, b" is
  // fine.
  if (context == Context::kFlow && text.find_first_of(",[]{}") != std::string_view::npos) return false;
  return true;
}

std::string DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // YAML's \x takes exactly two hexadecimal digits, hence the padding: byte 1 becomes
          // \x01. Bytes from 0x80 up are copied unchanged, which keeps UTF-8 text readable.
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string TextScalar(std::string_view text, ScalarStyle style, Context context) {
  // Both tests are needed: "yes" is sound syntax but may read as a boolean, and "a: b" is no
  // number or word but would read as a mapping. A plain text that fails either goes to double
  // quotes, not single ones.
  if (style == ScalarStyle::kPlain && PlainSafe(text, context) && !MayReadAsNonString(text)) {
    return std::string(text);
  }
  if (style == ScalarStyle::kSingleQuoted && onePrintableLine(text)) {
    std::string out = "'";
    for (char c : text) {
      out += c;
      // A quote is written twice, as single-quoted style has no other escape: "it's" becomes
      // 'it''s'.
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }
  return DoubleQuoted(text);
}

}  // namespace orvo::yaml
