#pragma once

// `git apply` over many patch files in one run, with answers that equal,
// patch by patch, those of one run per patch. Two facts of git make that
// possible: it checks each patch file given on one command line on its
// own against the unchanged tree; and with `-v --reject` it names every
// patch it checks and goes on past one that fails, so a tiny marker patch
// put after each real one cuts its messages into one piece per patch.
// git's messages are only ever read under LC_ALL=C.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/process.h"

namespace orvo::patch {

enum class Direction { kForward, kReverse };

// What one batched git run may be handed: kept far below the kernel's
// limit on a command line's arguments.
inline constexpr size_t kMaxCommandBytes = size_t{128} * 1024;
inline constexpr size_t kMaxPatchesPerRun = 1000;

// The two marker patches of a batched run, in memory (or, where that
// cannot be, in temporary files of the tool's folder) removed with the object. The forward one creates and
// the reverse one deletes a file whose path lies in a directory that does not exist in the source tree, so
// each passes its check and neither can touch what a real patch touches.
class Markers {
 public:
  // Fails when the files cannot be written.
  static Result<std::unique_ptr<Markers>> Create();
  ~Markers();
  Markers(const Markers&) = delete;
  Markers& operator=(const Markers&) = delete;

  // The path git reads the marker by; a run that names one must hand git
  // Files().
  const std::string& File(Direction d) const { return d == Direction::kForward ? forward_ : reverse_; }
  const std::vector<int>& Files() const { return files_; }
  // The path the markers name, as git prints it.
  const std::string& Name() const { return name_; }

 private:
  Markers() = default;
  std::string forward_, reverse_, name_;
  std::vector<int> files_;                                   // the markers in memory, forward and reverse
  std::vector<std::unique_ptr<base::TemporaryFile>> named_;  // else on disk
};

// Whether `git apply --check [--reverse] <path>` succeeds, for each of
// `paths`, whose files are `sizes` bytes long (that decides how much patch
// text one verbose run takes). The patches must touch no common path (see
// Footprint). Each patch is checked once: one verbose run read patch by
// patch, more only where git stops early, one per patch only when git's
// messages cannot be read.
Result<std::vector<bool>> CheckEach(const std::vector<std::string>& paths, const std::vector<size_t>& sizes,
                                    Direction direction, const Markers& markers);

// What `git apply --numstat` reads a patch file as: one record per file
// section, each naming the path it touches (a renamed file by its new name).
struct Numstat {
  std::vector<std::string> names;
  size_t records = 0;
};

// The numstat of each of `paths`, or nullopt for a file git cannot read as
// a patch. Reads patch files only, not the tree.
Result<std::vector<std::optional<Numstat>>> NumstatNames(const std::vector<std::string>& paths,
                                                         const Markers& markers);

// The number of records in the output of `git apply --numstat -z`.
size_t CountNumstatRecords(std::string_view out);

// Splits `paths` into consecutive [begin, end) ranges whose command lines
// (each path with a marker after it) stay well inside the system's limit.
std::vector<std::pair<size_t, size_t>> CommandLineChunks(const std::vector<std::string>& paths,
                                                         size_t markerLength);

}  // namespace orvo::patch
