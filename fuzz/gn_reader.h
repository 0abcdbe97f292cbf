#pragma once

// A small reader of args.gn files as our writer lays them out, following
// GN's own grammar for the parts GN gives meaning to: "#" comments to the
// end of the line, identifiers, integers, booleans and string literals
// (escapes \" \$ \\, other backslashes literal, "$0xHH" byte expansions,
// no raw line feed, no other "$" expansion since the writer never asks GN
// to expand a variable). Each assignment is one line "name = value".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::fuzz {

struct GNAssignment {
  enum class Kind { kString, kInteger, kBoolean, kOther };
  std::string name;
  Kind kind = Kind::kOther;
  std::string raw;      // the value as written
  std::string decoded;  // kString: the bytes the literal stands for
};

struct GNReadResult {
  std::vector<std::string> comments;  // comment lines, "#" included
  std::vector<GNAssignment> assignments;
  std::string error;  // empty when the file reads
};

namespace gn_detail {

inline bool IsLetter(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool IsIdentifier(std::string_view s) {
  if (s.empty() || !IsLetter(s[0])) return false;
  for (char c : s) {
    if (!IsLetter(c) && !IsDigit(c)) return false;
  }
  return s != "true" && s != "false" && s != "if" && s != "else";
}

// integer = [ "-" ] digit { digit }, without leading zeros or "-0".
inline bool IsInteger(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return s == "0" ? true : s[0] != '0';
}

// A whole string literal; its bytes in `decoded`, or the reason it is none.
inline std::optional<std::string> DecodeString(std::string_view literal, std::string& decoded) {
  if (literal.size() < 2 || literal.front() != '"') return "a string starts with a quote";
  decoded.clear();
  std::size_t i = 1;
  while (true) {
    if (i >= literal.size()) return "unterminated string";
    char c = literal[i];
    if (c == '"') break;
    if (c == '\n') return "line feed inside a string";
    if (c == '\\' && i + 1 < literal.size() &&
        (literal[i + 1] == '"' || literal[i + 1] == '$' || literal[i + 1] == '\\')) {
      decoded += literal[i + 1];
      i += 2;
      continue;
    }
    if (c == '$') {
      // Only the byte form: "$0x" and two hexadecimal digits.
      if (i + 4 < literal.size() && literal.substr(i + 1, 2) == "0x" && HexValue(literal[i + 3]) >= 0 &&
          HexValue(literal[i + 4]) >= 0) {
        decoded += static_cast<char>(HexValue(literal[i + 3]) * 16 + HexValue(literal[i + 4]));
        i += 5;
        continue;
      }
      return "a \"$\" that expands a variable";
    }
    decoded += c;  // a lone backslash stands for itself
    ++i;
  }
  if (i + 1 != literal.size()) return "text after the closing quote";
  return std::nullopt;
}

}  // namespace gn_detail

inline GNReadResult ReadGNArgsFile(std::string_view file) {
  GNReadResult result;
  std::size_t line_number = 0;
  if (!file.empty() && !file.ends_with('\n')) {
    result.error = "the last line has no line end";
    return result;
  }
  while (!file.empty()) {
    ++line_number;
    std::size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file.remove_prefix(end + 1);
    auto fail = [&](std::string_view why) {
      result.error = "line " + std::to_string(line_number) + ": " + std::string(why);
      return result;
    };
    if (line.empty()) continue;
    if (line.front() == '#') {
      result.comments.emplace_back(line);
      continue;
    }
    std::size_t eq = line.find(" = ");
    if (eq == std::string_view::npos) return fail("not an assignment");
    GNAssignment a;
    a.name = std::string(line.substr(0, eq));
    a.raw = std::string(line.substr(eq + 3));
    if (!gn_detail::IsIdentifier(a.name)) return fail("the name is no GN identifier");
    if (a.raw.empty()) return fail("no value");
    if (a.raw.front() == '"') {
      if (auto why = gn_detail::DecodeString(a.raw, a.decoded)) return fail(*why);
      a.kind = GNAssignment::Kind::kString;
    } else if (a.raw == "true" || a.raw == "false") {
      a.kind = GNAssignment::Kind::kBoolean;
    } else if (gn_detail::IsInteger(a.raw)) {
      a.kind = GNAssignment::Kind::kInteger;
    }
    result.assignments.push_back(std::move(a));
  }
  return result;
}

}  // namespace orvo::fuzz
