#pragma once

// Turning a changed file of the source tree into a catalogue patch. A patch
// holds the file's whole difference from the checked-out commit (what is
// staged and what is not), a new file's or a deleted file's included, in
// git's own format whatever the user's git configuration says, with full
// blob ids so that the same change always gives the same bytes. A new
// patch is named after its target's source-relative path with every "/"
// made "_" and lies in the catalogue directory orvo.yaml names (or its
// windows/, linux/ or macOS/ subdirectory). A patch file is written only
// when its bytes change.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "types/types.h"

namespace orvo::patch {

// Writes the patch of `filePath` (as the user typed it: absolute, or
// relative to the working directory) for `targetOS` ("" for every OS),
// printing progress. Refuses, before anything is written: a path outside
// src, a path that neither exists nor is deleted from git, a directory, a
// file with no difference, a binary file, a change without lines (a mode
// alone, an empty file), a change of type, and a name taken by the patch
// of another file. A dry run prints the patch it would write instead. The
// patch starts with `description` when given, else with the description
// of the patch it replaces, byte for byte.
Status CreatePatchFromFile(const config::Config& cfg, const std::string& filePath, const types::OS& targetOS,
                           types::DryRun dryRun = types::DryRun::kNo,
                           const std::optional<std::string>& description = std::nullopt);

// "a/b/c.cc" -> "a_b_c.cc.patch".
std::string PatchFileName(const std::string& normalizedPath);

// Where the patch of `normalizedPath` (relative to src) goes for
// `targetOS`. Fails when a patch file of that name holds the change of
// another file (or one that cannot be told).
Result<std::string> GetPatchPath(const config::Config& cfg, const std::string& normalizedPath,
                                 const types::OS& targetOS);

// Writes the patch of `filePath` (relative to src) to `patchPath`,
// replacing it whole, and only when its bytes change. Refuses what
// CreatePatchFromFile refuses about the difference itself. The patch
// keeps the description the file at `patchPath` has.
Status GeneratePatch(const std::string& filePath, const std::string& patchPath);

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

// The tracked files that differ from the checked-out commit (modified,
// added to the index, deleted, changed in type), relative to src, in
// git's order; untracked files and anything under orvo/ are left out.
Result<std::vector<std::string>> ListFilesChangedSinceCheckout();

// Writes a patch for every changed file except the targets of overrides
// and what the tool's symbolic links stand on: where one catalogue patch
// for this OS already changes that file, that patch is rewritten in its
// own folder; otherwise a new all-platform patch is written. Prints one
// line per failure and a closing count; when any failed, the error names
// them (after every other patch is written). A dry run only lists what
// it would write.
Status GeneratePatches(const config::Config& cfg, bool dryRun);

}  // namespace orvo::patch
