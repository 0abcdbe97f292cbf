/*
 * Splits off the text that stands above the first diff of a patch, reads "Key: value" fields from
 * it, and builds such text from messages. A policy check runs from MissingPolicyFields through
 * ReadDescription and DescriptionOf to FieldsOf, and MissingFields then compares the keys found
 * with the required ones. DescriptionFromMessages works the other way and refuses lines that would
 * end the description early. Nothing is kept between calls.
 */
#include "patch/description.h"

#include <sys/stat.h>
#include <cerrno>

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/regular_file.h"
#include "base/strings.h"

namespace orvo::patch {

namespace {

// Patch files are read whole up to this size.
constexpr size_t kMaxDescribedPatchBytes = size_t{64} << 20;

// The line of `text` that starts at `pos` (without its line end).
std::string_view lineAt(std::string_view text, size_t pos) {
  size_t end = text.find('\n', pos);
  return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// Whether a line opens a diff for git: what a description may not hold.
bool startsDiff(std::string_view line) {
  // Broader than what DescriptionOf stops at: a lone "--- " line is refused here even with no "+++
  // " line after it. A bare "---" without the space passes.
  return base::StartsWith(line, "diff ") || base::StartsWith(line, "--- ") ||
         base::StartsWith(line, "+++ ") || base::StartsWith(line, "@@ ") ||
         base::StartsWith(line, "GIT binary patch");
}

bool equalFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The result is a view into `text` and must not outlive it. "Title: x\n\ndiff --git a b" gives the
// first 10 bytes, blank line included; a diff on the first line gives an empty view.
std::string_view DescriptionOf(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    std::string_view line = lineAt(text, pos);
    // Lands one past the end of `text` when the last line has no newline, so `next` has to be
    // checked before lineAt, whose substr would throw there.
    size_t next = pos + line.size() + 1;
    if (base::StartsWith(line, "diff --git ")) return text.substr(0, pos);
    // A diff without git's own header starts at its "--- " line.
    if (base::StartsWith(line, "--- ") && next < text.size() &&
        base::StartsWith(lineAt(text, next), "+++ ")) {
      return text.substr(0, pos);
    }
    pos = next;
  }
  // Text without a diff is no patch, and describes none.
  return {};
}

Result<std::string> ReadDescription(const std::string& path) {
  // Only a patch file has a description; whatever else is in the way is
  // for the writer to report.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file counts as an empty description. Other stat failures go on to the read below,
    // which has the error to return.
    if (errno == ENOENT) return std::string();
  } else if (!S_ISREG(st.st_mode)) {
    return std::string();
  }
  ORVO_ASSIGN_OR_RETURN(std::string text, base::ReadRegularFile(path, kMaxDescribedPatchBytes));
  return std::string(DescriptionOf(text));
}

std::string FirstLine(std::string_view description) {
  for (std::string_view line : base::SplitLines(description)) {
    std::string_view trimmed = base::TrimSpace(line);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "";
}

Fields FieldsOf(std::string_view description) {
  Fields fields;
  for (std::string_view line : base::SplitLines(description)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view key = line.substr(0, colon);
    // Together with the check below, this keeps prose out: "Note that: x" fails on the space in
    // its key.
    if (!std::isalpha(static_cast<unsigned char>(key.front()))) continue;
    if (!std::all_of(key.begin(), key.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        })) {
      continue;
    }
    std::string_view value = base::TrimSpace(line.substr(colon + 2));
    // The first non-empty value of a key wins, whatever its case. An empty one is not recorded, so
    // a later line may still supply it, and otherwise the key counts as missing.
    if (value.empty() || HasField(fields, key)) continue;
    fields.emplace_back(std::string(key), std::string(value));
  }
  return fields;
}

bool HasField(const Fields& fields, std::string_view key) {
  return std::any_of(fields.begin(), fields.end(),
                     [key](const auto& f) { return equalFolded(f.first, key); });
}

std::vector<std::string> MissingFields(const std::vector<std::string>& required, const Fields& fields) {
  std::vector<std::string> missing;
  for (const std::string& key : required) {
    if (!HasField(fields, key)) missing.push_back(key);
  }
  return missing;
}

std::vector<std::string> MissingPolicyFields(const std::vector<std::string>& required,
                                             const std::string& path) {
  if (required.empty()) return {};
  auto description = ReadDescription(path);
  // A file that cannot be read yields no fields, so every required key is reported missing and the
  // read error is dropped.
  return MissingFields(required, description ? FieldsOf(*description) : Fields());
}

Result<std::string> DescriptionFromMessages(const std::vector<std::string>& messages) {
  std::string description;
  for (const std::string& message : messages) {
    std::string_view text = message;
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) continue;
    for (std::string_view line : base::SplitLines(text)) {
      if (startsDiff(line)) {
        return Failf("--message line \"{}\" would be read by git as the start of a diff", line);
      }
    }
    description.append(text);
    // The blank line parts the messages from each other and the last from what follows: "a" and
    // "b" give "a\n\nb\n\n".
    description.append("\n\n");
  }
  return description;
}

}  // namespace orvo::patch
