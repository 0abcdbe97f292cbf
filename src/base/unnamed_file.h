#pragma once

// Temporary files that no kill can leave behind. Where the file system
// allows, the new content is written to a file without a name (O_TMPFILE),
// which the kernel drops with the last descriptor, and it gets a name only
// for the moment of the rename into place. Named temporary files of the
// tool's own pattern (".<name>.tmp-XXXXXX") that a killed run left behind
// are removed by the next run that writes in that folder.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace orvo::base {

// Replaces `target` with `content` through an unnamed file in its folder:
// permission bits `mode`, owner of `owner` when given, flushed to disk,
// then linked beside `target` and renamed over it. nullopt when the file
// system offers no unnamed files (the caller writes a named one instead);
// otherwise the outcome, errors naming `shown` ("write <shown>: <reason>").
std::optional<Status> ReplaceThroughUnnamedFile(const std::string& target, std::string_view content,
                                                mode_t mode, const struct stat* owner,
                                                const std::string& shown);

// Whether `name` follows the tool's temporary file pattern: ".<name>.tmp-"
// and six characters.
bool IsTemporaryName(std::string_view name);

// Removes the entries of `dir` named like the tool's temporary files
// (".<name>.tmp-" and six characters) that are regular files last changed
// before this process started: leftovers of a run that was killed. Quiet:
// what cannot be removed stays.
void RemoveStaleTemporaries(const std::string& dir);

}  // namespace orvo::base
