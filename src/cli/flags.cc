#include "cli/flags.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/strings.h"

namespace orvo::cli {

namespace {

// One flag occurrence found on the command line, value as typed.
struct Occurrence {
  Flag* flag;
  std::string value;
};

std::string flagSpelling(const Flag& flag) {
  return flag.shorthand ? fmt::format("-{}, --{}", flag.shorthand, flag.name)
                        : fmt::format("--{}", flag.name);
}

Error invalidValue(const Flag& flag, const std::string& value) {
  std::string reason = flag.type == FlagType::kBool
                           ? fmt::format("strconv.ParseBool: parsing {}: invalid syntax", base::Quote(value))
                           : fmt::format("strconv.ParseInt: parsing {}: invalid syntax", base::Quote(value));
  return Errorf("invalid argument {} for {} flag: {}", base::Quote(value), base::Quote(flagSpelling(flag)),
                reason);
}

// Boolean words as Go's strconv.ParseBool reads them, stored as
// "true"/"false" so that GetBool compares one spelling.
bool normalizeBool(const std::string& text, std::string* out) {
  static const char* kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* word : kTrue) {
    if (text == word) return *out = "true", true;
  }
  for (const char* word : kFalse) {
    if (text == word) return *out = "false", true;
  }
  return false;
}

// Integers in Go's base-0 syntax (decimal, 0x, 0o/0, 0b; underscores
// between digits), stored as plain decimal.
bool normalizeInt(std::string text, std::string* out) {
  text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
  if (text.empty()) return false;
  std::string digits = text;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  int base = 10;
  if (digits.size() > 1 && digits[0] == '0') {
    char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[1])));
    if (kind == 'x')
      base = 16, digits.erase(0, 2);
    else if (kind == 'b')
      base = 2, digits.erase(0, 2);
    else if (kind == 'o')
      base = 8, digits.erase(0, 2);
    else
      base = 8, digits.erase(0, 1);
  }
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(digits.c_str(), &end, base);
  if (errno != 0 || *end != '\0') return false;
  *out = std::to_string(negative ? -value : value);
  return true;
}

// Walks the words as the familiar flag grammar does and returns the flag
// occurrences and positional arguments in order, or the first error.
Status scan(Command& cmd, const Args& args, std::vector<Occurrence>& found, Args& positional) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      cmd.args_before_dash = static_cast<int>(positional.size());
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      return Ok();
    }
    if (word.size() < 2 || word[0] != '-') {
      if (!cmd.flags_anywhere) {
        positional.insert(positional.end(), args.begin() + static_cast<long>(i), args.end());
        return Ok();
      }
      positional.push_back(word);
      continue;
    }
    if (word[1] == '-') {
      std::string name = word.substr(2);
      std::optional<std::string> value;
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      if (name.empty() || name[0] == '-' || name[0] == '=') {
        return Failf("bad flag syntax: {}", word);
      }
      Flag* flag = cmd.LookupFlag(name);
      if (!flag) return Failf("unknown flag: --{}", name);
      if (!value) {
        if (flag->type == FlagType::kBool) {
          value = "true";
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return Failf("flag needs an argument: {}", word);
        }
      }
      found.push_back({flag, *value});
      continue;
    }
    // A group of one-letter flags; a value-taking letter ends the group.
    std::string letters = word.substr(1);
    for (size_t j = 0; j < letters.size(); ++j) {
      char letter = letters[j];
      Flag* flag = cmd.LookupShorthand(letter);
      if (!flag) return Failf("unknown shorthand flag: '{}' in {}", letter, word);
      std::string rest = letters.substr(j + 1);
      if (!rest.empty() && rest[0] == '=') {
        found.push_back({flag, rest.substr(1)});
        break;
      }
      if (flag->type == FlagType::kBool) {
        found.push_back({flag, "true"});
        continue;
      }
      if (!rest.empty()) {
        found.push_back({flag, rest});
      } else if (i + 1 < args.size()) {
        found.push_back({flag, args[++i]});
      } else {
        return Failf("flag needs an argument: '{}' in {}", letter, word);
      }
      break;
    }
  }
  return Ok();
}

}  // namespace

bool IsBoolFlag(Command& cmd, const std::string& name) {
  Flag* flag = cmd.LookupFlag(name);
  return flag && flag->type == FlagType::kBool;
}

bool IsBoolShorthand(Command& cmd, char shorthand) {
  Flag* flag = cmd.LookupShorthand(shorthand);
  return flag && flag->type == FlagType::kBool;
}

Result<Args> ParseFlags(Command& cmd, const Args& args) {
  std::vector<Occurrence> found;
  Args positional;
  cmd.args_before_dash = -1;
  ORVO_TRY(scan(cmd, args, found, positional));

  // Every value is checked before any is stored, so a refused command line
  // leaves the flags as they were. The last occurrence of a flag wins, as
  // users expect; an explicitly empty text ("--steps=") is a value too.
  std::vector<std::string> values(found.size());
  for (size_t k = 0; k < found.size(); ++k) {
    const Occurrence& occurrence = found[k];
    values[k] = occurrence.value;
    switch (occurrence.flag->type) {
      case FlagType::kBool:
        if (!normalizeBool(occurrence.value, &values[k]))
          return Fail(invalidValue(*occurrence.flag, occurrence.value));
        break;
      case FlagType::kInt:
        if (!normalizeInt(occurrence.value, &values[k]))
          return Fail(invalidValue(*occurrence.flag, occurrence.value));
        break;
      case FlagType::kString: break;
    }
  }
  for (const Occurrence& occurrence : found) occurrence.flag->values.clear();
  for (size_t k = 0; k < found.size(); ++k) {
    found[k].flag->values.push_back(values[k]);
    found[k].flag->value = std::move(values[k]);
    found[k].flag->changed = true;
  }
  return positional;
}

}  // namespace orvo::cli
