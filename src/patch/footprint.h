#pragma once

// Which paths of the source tree a patch reads or writes, and whether two
// patches can affect each other. Batched checks and applications stand on
// it: `git apply` touches nothing beyond the paths its patch names (it
// never follows a symbolic link), so a patch whose paths neither equal nor
// contain those of another gets the same answer from git before and after
// the other is applied, and the two can share one git run.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvo::patch {

struct Footprint {
  // Source-relative paths, cleaned and in lower case: on a file system
  // that ignores case, "A/b" and "a/B" are one file.
  std::vector<std::string> paths;
  // Set when the patch may reach further than its paths: a name git could
  // not give us, one that leaves the tree, or a .gitattributes (which
  // changes how git reads every file below it). Such a patch overlaps with
  // everything.
  bool everything = false;
};

// Adds `name`, a source-relative path as git spells it unquoted, to `fp`.
void AddName(std::string_view name, Footprint& fp);

// Adds the names in the header lines of the patch text `text` ("--- " and
// "+++ " with the first directory dropped, "rename from/to", "copy
// from/to"), whatever git would make of them: a name too many only costs a
// separate git run. A quoted name that cannot be decoded makes `fp`
// everything.
void AddHeaderNames(std::string_view text, Footprint& fp);

// Adds what `from` holds to `into`.
void MergeInto(const Footprint& from, Footprint& into);

// Decodes a name git printed in C-style quotes (the quotes included);
// false when `quoted` is not such a name.
bool UnquoteName(std::string_view quoted, std::string& name);

// The union of footprints, asked whether something overlaps it: two paths
// overlap when they are equal or one is a leading directory of the other.
class PathSet {
 public:
  void Add(const Footprint& fp);
  bool Overlaps(const Footprint& fp) const;
  // `key` is a source-relative path or "." for the whole tree.
  bool OverlapsPath(std::string_view key) const;
  bool empty() const { return !everything_ && paths_.empty(); }
  // Whether a footprint of everything went in.
  bool everything() const { return everything_; }

 private:
  // Looked up by views of parts of paths, without copies.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  using Set = std::unordered_set<std::string, Hash, std::equal_to<>>;

  bool overlapsOne(std::string_view path) const;

  Set paths_;
  Set dirs_;  // every leading directory of paths_
  bool everything_ = false;
};

// Many footprints with their paths numbered, to be put into groups that do
// not overlap (the same overlap as PathSet's) without comparing text.
class FootprintIndex {
 public:
  FootprintIndex() = default;
  explicit FootprintIndex(const std::vector<Footprint>& footprints);

  // Puts each of `which` (positions among the footprints), in order, into
  // the first group it does not overlap, or else a new one; a group lists
  // places in `which`. A footprint of everything makes a group of its own
  // that takes nothing more.
  std::vector<std::vector<size_t>> Disjoint(const std::vector<size_t>& which) const;

 private:
  struct Keys {
    std::vector<uint32_t> paths;
    std::vector<uint32_t> dirs;  // every leading directory of paths
    bool everything = false;
  };
  std::vector<Keys> keys_;
  uint32_t names_ = 0;  // paths and directories numbered
};

}  // namespace orvo::patch
