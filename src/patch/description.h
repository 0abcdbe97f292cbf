#pragma once

// A patch's description: the text above its first "diff --git" line (git
// skips it when applying). Teams write there why the patch exists, and
// lines of the form "Key: value" ("Owner: alice", "Bug: 1234") are read as
// fields. Every rewrite of a patch keeps its description byte for byte.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace orvo::patch {

// The description of the patch text `text`: everything before the line
// that starts its first file section ("diff --git ", or a "--- " line
// directly followed by "+++ "); "" for a text with no diff at all.
std::string_view DescriptionOf(std::string_view text);

// The description of the patch file at `path`; "" when nothing is there
// or what is there is no regular file. Other read failures are errors.
Result<std::string> ReadDescription(const std::string& path);

// The first line of `description` that holds more than blanks, trimmed.
std::string FirstLine(std::string_view description);

using Fields = std::vector<std::pair<std::string, std::string>>;

// The "Key: value" lines of `description`, in order: a key of letters,
// digits, "-" and "_" starting with a letter, then ":", a blank and a
// value that is not empty. A key given twice keeps its first value.
Fields FieldsOf(std::string_view description);

// Whether `fields` has `key` (keys compare without regard to case).
bool HasField(const Fields& fields, std::string_view key);

// The fields of `required` that `fields` lacks, in the order required.
std::vector<std::string> MissingFields(const std::vector<std::string>& required, const Fields& fields);

// The fields of `required` (the project's patch policy) that the patch
// file at `path` lacks; an unreadable file lacks them all.
std::vector<std::string> MissingPolicyFields(const std::vector<std::string>& required,
                                             const std::string& path);

// The description `patch create --message` writes: one paragraph per
// message (line ends at either end dropped, empty ones left out), a blank
// line between paragraphs and one before the diff. A message with a line
// git would read as the start of a diff is refused.
Result<std::string> DescriptionFromMessages(const std::vector<std::string>& messages);

}  // namespace orvo::patch
