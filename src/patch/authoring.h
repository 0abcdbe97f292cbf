#pragma once

// Turning a changed file of the source tree into a catalogue patch. A patch
// is named after its target's source-relative path with every "/" made "_"
// and lies in the catalogue directory orvo.yaml names (or its windows/,
// linux/ or macOS/ subdirectory); its content is `git diff` of that one
// file, in git's own format whatever the user's git configuration says.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "types/types.h"

namespace orvo::patch {

// The patch files one run has written, by patch path, with the
// source-relative file each holds. The authoring name is not one-to-one
// ("a_b/c.cc" and "a/b_c.cc" share one), so a run that writes several
// patches keeps this to refuse writing a second file over the first.
using WrittenPatches = std::map<std::string, std::string>;

// Writes the patch of `filePath` (as the user typed it: absolute, or
// relative to the working directory) for `targetOS` ("" for every OS),
// printing progress. The patch starts with `description` when given, else
// with the description of the patch it replaces. Refuses a path outside src, a missing file, a
// directory and a file git sees no difference in, before anything is
// written. With `written`, a patch path already written in this run for
// another file is refused too, and a written patch is recorded there.
Status CreatePatchFromFile(const config::Config& cfg, const std::string& filePath, const types::OS& targetOS,
                           WrittenPatches* written = nullptr,
                           const std::optional<std::string>& description = std::nullopt);

// "a/b/c.cc" -> "a_b_c.cc.patch".
std::string PatchFileName(const std::string& normalizedPath);

// Where the patch of `normalizedPath` (relative to src) goes for
// `targetOS`; creates the patch directory.
Result<std::string> GetPatchPath(const config::Config& cfg, const std::string& normalizedPath,
                                 const types::OS& targetOS);

// Writes `git diff <filePath>` (relative to src) to `patchPath`, replacing
// it whole only once the difference is complete. The new patch starts with
// `description` when given, else with the old patch's description, byte
// for byte.
Status GeneratePatch(const std::string& filePath, const std::string& patchPath,
                     const std::optional<std::string>& description = std::nullopt);

// The diff a patch of `file` (relative to src) written now would hold,
// without any description: "" when the file has no difference.
Result<std::string> CurrentPatchText(const std::string& file);

// The files whose working-tree content differs from git's index, relative
// to src, in git's order, names in C quotes decoded; added, deleted and
// renamed files and anything under orvo/ are left out.
Result<std::vector<std::string>> ListModifiedSrcFiles();

// The list ListModifiedSrcFiles makes of the output of `git diff
// --name-only --diff-filter=M`.
std::vector<std::string> ParseModifiedFiles(std::string_view output);

// Writes an all-platform patch for every modified file, printing one line
// per failure and a closing count; when any failed, the error names them
// (after every other patch is written). A dry run only lists what it
// would write.
Status GeneratePatches(const config::Config& cfg, bool dryRun);

}  // namespace orvo::patch
