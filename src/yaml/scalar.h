#pragma once

// The one set of scalar rules the tool reads and writes YAML by: what a
// plain scalar means (the YAML 1.2 core schema the configuration is read
// with), and how a text is written so that it reads back as that text.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::yaml {

inline constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// What a plain scalar means under the core schema.
struct PlainValue {
  enum class Kind { kNull, kBool, kInt, kFloat, kText };
  Kind kind = Kind::kText;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
};

// Null for "", "~" and "null" in its three spellings; true and false in
// theirs; decimal, 0x and 0o whole numbers that fit 64 bits (a decimal
// beyond them is a float, a 0x or 0o one a text); decimal floats and the
// .inf and .nan spellings; anything else is a text.
PlainValue ResolvePlain(std::string_view text);

// Whether a plain scalar `text` could read back as something other than a
// text: to our reader, or to a reader of the older YAML 1.1 spellings
// (yes/no/on/off, sexagesimal and underscored numbers, ...).
bool MayReadAsNonString(std::string_view text);

enum class Context { kBlock, kFlow };

// Whether `text` can stand as a plain scalar in `context`, as a value after
// ": " or "- " and as a key before ":", and read back unchanged.
bool PlainSafe(std::string_view text, Context context);

// `text` in double quotes with YAML escapes.
std::string DoubleQuoted(std::string_view text);

enum class ScalarStyle { kPlain, kSingleQuoted, kDoubleQuoted };

// `text` as a scalar that reads back as that text, in `style` where that
// style can hold it: a plain scalar only where it is safe and cannot be
// taken for another type, a single-quoted one only on one printable line;
// otherwise double-quoted.
std::string TextScalar(std::string_view text, ScalarStyle style, Context context);

}  // namespace orvo::yaml
