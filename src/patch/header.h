#pragma once

// What a patch's header lines say: the files it names, which of them it
// creates or deletes, and whether any of them lies where the tool must
// never write. Every part of the tool that needs a patch's names reads them
// here: the catalogue (the target), the batched checks (every path git may
// touch), the apply journal (the files to keep), refresh and authoring.
//
// A file section starts at "diff --git" (or, in a diff without git's
// header, at a "--- " line after a hunk). Its names come from the "--- "
// and "+++ " lines; when those name nothing (an empty new file, a mode or a
// binary change, a pure rename), from "rename"/"copy" lines and the
// "diff --git" line. Hunks are skipped by their line counts, so a removed
// line that reads "-- x" is never taken for a header. Lines may be of any
// length.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvo::patch {

// Patch files are read whole up to this size; a larger one is refused.
inline constexpr size_t kMaxPatchFileBytes = size_t{64} << 20;

struct PatchHeader {
  // The distinct file names, in the order first read: each "--- "/"+++ "
  // name with one leading "a/" or "b/" dropped ("/dev/null" left out), or
  // for a section whose lines name nothing, the names its other lines
  // give. The catalogue takes a patch's target from these.
  std::vector<std::string> names;
  // Every path git may take the patch to touch, as git spells it unquoted
  // after its first directory (or, for names given whole, as they stand):
  // more names than git reads cost a batched run only some sharing.
  std::vector<std::string> paths;
  // A quoted name that cannot be decoded: nothing can be said of the paths.
  bool undecodable = false;
  // Sections that create ("new file mode", "--- /dev/null") or delete a file.
  bool creates = false;
  bool deletes = false;
  // The pre-image blob ids of "index <old>..<new>" lines, all-zero ones
  // (new files) left out.
  std::vector<std::string> preImages;
  // Why the tool must not hand the patch to git ("it names ../x, a path
  // through '..'"): a name that is absolute, goes through "..", lies in
  // .git or in the tool's own folder orvo/.
  std::optional<std::string> unsafe;
};

// Reads the header of the patch text `text`.
PatchHeader ReadPatchHeader(std::string_view text);

// Reads the patch file at `path` (a regular file, following links, up to
// kMaxPatchFileBytes) into `text`, whose room is kept from one call to the
// next, and its header into `header`. `dirfd`, when not -1, is an open
// folder that `name` lies in; `path` is what errors call the file.
Status ReadPatchFile(const std::string& path, std::string& text, PatchHeader& header, int dirfd = -1,
                     const std::string& name = {});
// The same, for a caller that wants only the header.
Result<PatchHeader> ReadPatchFileHeader(const std::string& path);

// Decodes a name git printed in C-style quotes (the quotes included);
// false when `quoted` is not such a name.
bool UnquoteName(std::string_view quoted, std::string& name);

}  // namespace orvo::patch
