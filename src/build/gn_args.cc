/*
 * Turns a map of GN arguments into the text of args.gn and rewrites the file only when the
 * arguments differ from those on disk. Names are checked first, then a recursive writer turns the
 * values into GN literals and stops at the first one GN could not read. The result goes under a
 * three-line header whose time line is cut out before old and new text are compared. A separate
 * plain rendering of values serves for display and for error messages, and does not produce GN
 * syntax.
 */
#include "build/gn_args.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "base/fs.h"
#include "base/strings.h"

namespace orvo::build {

namespace {

using config::GNValue;

// The shortest digits that read back as `number`, in "%g" layout: plain
// decimal for exponents in [-4, 6), exponent form with at least two
// exponent digits otherwise ("2.5", "100000", "1e+06", "1e-05").
std::string floatText(double number) {
  // NaN and the infinities have no digits or exponent, so they must leave before the parsing
  // below, which relies on finding an 'e'.
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "+Inf" : "-Inf";

  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double. That
  // is at most 24 characters, so the buffer cannot run out.
  auto result = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(result.ptr - buf));  // "-1.2345e+06"
  std::string text;
  if (sci.front() == '-') {
    text = "-";
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  // Digits without the point: 1234.5 arrives as "1.2345e+03" and leaves "12345" here with exponent
  // 3.
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view expText = sci.substr(e + 1);
  // from_chars accepts a leading minus but not a plus.
  if (expText.front() == '+') expText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  // 1000000 has exponent 6 and becomes "1e+06", while 100000 has exponent 5 and stays plain.
  if (exponent < -4 || exponent >= 6) {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text;
  }
  // 0.05 is digit "5" with exponent -2, so one zero goes between "0." and the digit.
  if (exponent < 0) {
    text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    return text;
  }
  // Exponent n means n + 1 digits before the point. 1234.5 splits after four digits; 100000 has
  // the single digit "1" and is padded with five zeros.
  size_t intDigits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= intDigits) {
    text += digits + std::string(intDigits - digits.size(), '0');
  } else {
    text += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
  }
  return text;
}

// GN's way of writing one byte inside a string: GN refuses a line break
// inside a string literal.
constexpr std::string_view kLineFeedByte = "$0x0A";

constexpr std::string_view kGeneratedAt = "# Generated at: ";

// Declared ahead because `literal` checks scope member names with it.
bool isGNIdentifier(std::string_view name);

Error invalidValue(const std::string& path, std::string_view reason) {
  return Errorf("invalid GN argument value for {}: {}", base::Quote(path), reason);
}

// The GN literal of `value`, found at `path` ("tags[1]", "extra.z") for
// the error. Lists become GN lists and mappings GN scopes, their members
// written by the same rules; GN has no null and no fractions, so those are
// refused rather than written in a form gn gen would fail on later.
Result<std::string> literal(const GNValue& value, const std::string& path) {
  switch (value.kind) {
    case GNValue::Kind::kBool: return std::string(value.boolean ? "true" : "false");
    case GNValue::Kind::kInt: return std::to_string(value.integer);
    case GNValue::Kind::kString: return GNStringLiteral(value.text);
    case GNValue::Kind::kNull: return Fail(invalidValue(path, "it has no value, which GN cannot read"));
    case GNValue::Kind::kFloat:
      return Fail(invalidValue(
          path, fmt::format("{} is a floating-point number, which GN cannot read", GNValueText(value))));
    case GNValue::Kind::kList: {
      std::vector<std::string> items;
      items.reserve(value.list.size());
      for (size_t i = 0; i < value.list.size(); ++i) {
        // The path grows with each level, so a null in second place of list `z` inside `extra` is
        // reported as "extra.z[1]". The first refused element ends the whole conversion.
        ORVO_ASSIGN_OR_RETURN(std::string item, literal(value.list[i], fmt::format("{}[{}]", path, i)));
        items.push_back(std::move(item));
      }
      return "[" + base::JoinStrings(items, ", ") + "]";
    }
    case GNValue::Kind::kMap: {
      std::string scope = "{";
      for (const auto& [key, member] : value.map) {
        // Member names are written bare, with no quoting to protect the file, so one that is not
        // an identifier has to be refused.
        if (!isGNIdentifier(key)) {
          return Fail(
              invalidValue(path, fmt::format("scope member name {} is no GN identifier", base::Quote(key))));
        }
        ORVO_ASSIGN_OR_RETURN(std::string text, literal(member, path + "." + key));
        // Members are separated by spaces alone, which gives "{ a = 1 b = 2 }" for two members and
        // "{}" for none.
        scope += fmt::format(" {} = {}", key, text);
      }
      return scope + (value.map.empty() ? "}" : " }");
    }
  }
  return Fail(invalidValue(path, "unknown kind of value"));
}

// The file without its "# Generated at:" line (the third), or "" when the
// file does not have the shape we write.
std::string withoutTimestamp(std::string_view text) {
  size_t first = text.find('\n');
  // A missing first line break carries over as npos, so the single test below covers texts with no
  // line break and with just one.
  size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
  if (second == std::string_view::npos) return "";
  std::string_view rest = text.substr(second + 1);
  size_t third = rest.find('\n');
  if (!rest.starts_with(kGeneratedAt) || third == std::string_view::npos) return "";
  // Joins the first two lines to everything after the third. A change in the platform line
  // therefore still counts as a difference.
  return std::string(text.substr(0, second + 1)) + std::string(rest.substr(third + 1));
}

// Compares against ASCII ranges, so the result does not depend on the locale. A digit is accepted
// anywhere but in first place: "a1" passes, "1a" does not.
bool isGNIdentifier(std::string_view name) {
  auto letter = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  // GN reads these four words as literals or keywords, so they cannot be assigned to.
  return name != "true" && name != "false" && name != "if" && name != "else";
}

}  // namespace

// Texts are not quoted, so the list of "a b" and the list of "a" and "b" both show as "[a b]". The
// result is for reading and cannot be parsed back.
std::string GNValueText(const GNValue& value) {
  switch (value.kind) {
    case GNValue::Kind::kNull: return "<nil>";
    case GNValue::Kind::kBool: return value.boolean ? "true" : "false";
    case GNValue::Kind::kInt: return std::to_string(value.integer);
    case GNValue::Kind::kFloat: return floatText(value.number);
    case GNValue::Kind::kString: return value.text;
    case GNValue::Kind::kList: {
      std::vector<std::string> items;
      items.reserve(value.list.size());
      for (const GNValue& item : value.list) items.push_back(GNValueText(item));
      return "[" + base::JoinStrings(items, " ") + "]";
    }
    case GNValue::Kind::kMap: {
      std::vector<std::string> pairs;
      pairs.reserve(value.map.size());
      for (const auto& [key, item] : value.map) pairs.push_back(key + ":" + GNValueText(item));
      return "map[" + base::JoinStrings(pairs, " ") + "]";
    }
  }
  return "<nil>";
}

std::string GNStringLiteral(std::string_view text) {
  std::string literal = "\"";
  for (char c : text) {
    // Handled before the escaping below, because the `$` of the byte expansion must reach GN
    // without a backslash.
    if (c == '\n') {
      literal += kLineFeedByte;
      continue;
    }
    // The text a$b becomes "a\$b" in quotes, which GN reads as a plain dollar sign.
    if (c == '\\' || c == '"' || c == '$') literal += '\\';
    literal += c;
  }
  literal += '"';
  return literal;
}

std::string RFC3339Local(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::string zone = "Z";
  // tm_gmtoff is in seconds east of UTC. The sign is taken off first so that the division works on
  // a positive number: -12600 is 210 minutes, written "-03:30". A zone whose offset is zero at
  // that moment also gets "Z".
  if (long offset = local.tm_gmtoff; offset != 0) {
    long minutes = (offset < 0 ? -offset : offset) / 60;
    zone = fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, zone);
}

Result<std::string> FormatGNArgs(const config::GNArgMap& args, const GNArgsHeader& header) {
  // Keys are written unquoted below, so the names have to pass before a line is built. A bad name
  // is thus reported ahead of a bad value.
  ORVO_TRY(CheckGNArgNames(args));
  std::string text = "# Generated by orvo-cli build command\n";
  text += fmt::format("# Platform: {}, Architecture: {}\n", header.platform, header.architecture);
  text += fmt::format("{}{}\n\n", kGeneratedAt, header.generated_at);
  for (const auto& [key, value] : args) {
    ORVO_ASSIGN_OR_RETURN(std::string written, literal(value, key));
    text += fmt::format("{} = {}\n", key, written);
  }
  return text;
}

Status CheckGNArgNames(const config::GNArgMap& args) {
  for (const auto& [key, value] : args) {
    if (!isGNIdentifier(key)) return Failf("invalid GN argument name: {}", base::Quote(key));
  }
  return Ok();
}

// Formats everything with an empty header and drops the text, so it accepts exactly what
// FormatGNArgs accepts.
Status CheckGNArgs(const config::GNArgMap& args) {
  ORVO_TRY(FormatGNArgs(args, {}));
  return Ok();
}

bool SameGNArgs(std::string_view written, std::string_view fresh) {
  std::string oldArgs = withoutTimestamp(written);
  // Two texts of the wrong shape both reduce to "", so without the empty test they would pass as
  // equal.
  return !oldArgs.empty() && oldArgs == withoutTimestamp(fresh);
}

// True after a write, false when the file was left alone. The text is complete before the file is
// looked at, so refused arguments change nothing on disk. A file that cannot be read counts as
// different and is written.
Result<bool> writeGNArgs(const std::string& file, const config::GNArgMap& args) {
  GNArgsHeader header;
  header.generated_at = RFC3339Local(std::chrono::system_clock::now());
  ORVO_ASSIGN_OR_RETURN(std::string text, FormatGNArgs(args, header));
  // gn gen and the whole rebuild it sets off follow this file's time: it
  // changes, and the time it carries, only when the arguments do.
  if (auto written = base::ReadWholeFile(file); written && SameGNArgs(*written, text)) return false;
  ORVO_TRY(base::WriteFileAtomically(file, text, 0666));
  return true;
}

std::vector<std::string> RemoteExecutionArgs(const config::GNArgMap& args) {
  std::vector<std::string> on;
  for (const char* name : {"use_remoteexec", "use_reclient", "use_siso"}) {
    auto found = args.find(name);
    // Only the boolean true counts; the text "true" or the number 1 leaves the name out.
    if (found != args.end() && found->second.kind == GNValue::Kind::kBool && found->second.boolean) {
      on.emplace_back(name);
    }
  }
  return on;
}

}  // namespace orvo::build
