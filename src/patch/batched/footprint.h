#pragma once

// Which paths of the source tree a patch reads or writes, and whether two
// patches can affect each other. Batched checks and applications stand on
// it: `git apply` touches nothing beyond the paths its patch names (it
// never follows a symbolic link), so a patch whose paths neither equal nor
// contain those of another gets the same answer from git before and after
// the other is applied, and the two can share one git run.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "patch/header.h"

namespace orvo::patch {

struct Footprint {
  // Source-relative paths, cleaned and in lower case: on a file system
  // that ignores case, "A/b" and "a/B" are one file.
  std::vector<std::string> paths;
  // A .gitattributes changes how git reads every file below it: its
  // directory is one of the paths. Set when the patch may reach further
  // than its paths: a name git could not give us, one that leaves the
  // tree, a .gitattributes at the top or a .gitmodules. Such a patch
  // overlaps with everything.
  bool everything = false;
};

// Adds `name`, a source-relative path as git spells it unquoted, to `fp`.
void AddName(std::string_view name, Footprint& fp);

// Adds every path `header` says git may touch: a name too many only costs
// a separate git run. A quoted name that cannot be decoded makes `fp`
// everything.
void AddHeader(const PatchHeader& header, Footprint& fp);

// Adds what `from` holds to `into`.
void MergeInto(const Footprint& from, Footprint& into);

// Many footprints with their paths numbered, to be put into groups that do
// not overlap, or gathered into unions to ask about, without comparing
// text. Two paths overlap when they are equal or one is a leading
// directory of the other. The index refers to the footprints it was made
// from, which must outlive it unchanged.
class FootprintIndex {
  struct Keys {
    std::vector<uint32_t> paths;
    std::vector<uint32_t> dirs;  // every leading directory of paths
    bool everything = false;
  };
  // For each number, which of some sets hold it as a path and which hold a
  // path below it, a bit a set.
  template <class Bits>
  struct Marks {
    explicit Marks(size_t numbers) : holding(numbers), below(numbers) {}
    // The sets that a footprint with `keys` overlaps.
    Bits Overlapping(const Keys& keys) const {
      Bits sets = 0;
      for (uint32_t path : keys.paths) sets |= holding[path] | below[path];
      for (uint32_t dir : keys.dirs) sets |= holding[dir];
      return sets;
    }
    void Put(const Keys& keys, Bits sets) {
      for (uint32_t path : keys.paths) holding[path] |= sets;
      for (uint32_t dir : keys.dirs) below[dir] |= sets;
    }
    void Clear() {
      std::fill(holding.begin(), holding.end(), 0);
      std::fill(below.begin(), below.end(), 0);
    }
    std::vector<Bits> holding, below;
  };

 public:
  FootprintIndex() = default;
  explicit FootprintIndex(const std::vector<Footprint>& footprints);

  // The union of footprints of the index (named by their positions),
  // asked whether something overlaps it.
  class Union {
   public:
    explicit Union(const FootprintIndex& index);
    void Add(size_t i);
    bool Overlaps(size_t i) const;
    // `key` is a source-relative path or "." for the whole tree.
    bool OverlapsPath(std::string_view key) const;
    bool empty() const { return !everything_ && !holdsPaths_; }
    bool everything() const { return everything_; }
    void Clear();

   private:
    const FootprintIndex* index_;
    Marks<uint8_t> marks_;
    bool holdsPaths_ = false;
    bool everything_ = false;
  };

  // Puts each of `which` (positions among the footprints), in order, into
  // the first group it does not overlap, or else a new one; a group lists
  // places in `which`. A footprint of everything makes a group of its own
  // that takes nothing more.
  std::vector<std::vector<size_t>> Disjoint(const std::vector<size_t>& which) const;

 private:
  std::vector<Keys> keys_;
  // Paths and directories, numbered from 0 (views into the footprints).
  std::unordered_map<std::string_view, uint32_t> numbers_;
};

}  // namespace orvo::patch
