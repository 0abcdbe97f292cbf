#include "patch/batched/footprint.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "base/path.h"
#include "base/strings.h"

namespace orvo::patch {

namespace {

// Files whose content changes how git reads or compares other files.
bool changesOtherFiles(std::string_view lowerName) {
  std::string base = base::Base(lowerName);
  return base == ".gitattributes" || base == ".gitmodules";
}

// Adds what a file that changes how git reads others reaches: everything
// below the directory of a .gitattributes, the whole tree otherwise.
void addReach(std::string_view lowerName, Footprint& fp) {
  std::string dir = base::Dir(lowerName);
  if (base::Base(lowerName) != ".gitattributes" || dir == "." || dir.empty()) {
    fp.everything = true;
    return;
  }
  if (std::find(fp.paths.begin(), fp.paths.end(), dir) == fp.paths.end()) fp.paths.push_back(std::move(dir));
}

// Whether `name` is a relative path that cleaning and lower-casing leave
// as it is.
bool alreadyKey(std::string_view name) {
  return base::IsLocalClean(name) &&
         std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

void AddName(std::string_view name, Footprint& fp) {
  if (name.empty()) return;
  // Most names are relative, clean and in lower case already; they need
  // no copies made.
  if (alreadyKey(name)) {
    if (!fp.paths.empty() && fp.paths.back() == name) return;
    if (changesOtherFiles(name)) addReach(name, fp);
    if (std::find(fp.paths.begin(), fp.paths.end(), name) == fp.paths.end()) fp.paths.emplace_back(name);
    return;
  }
  // Header lines name the same file several times over.
  if (!fp.paths.empty() && fp.paths.back() == base::ToLower(name)) return;
  std::string clean = base::Clean(name);
  if (base::IsAbs(clean) || clean == "." || clean == ".." || base::StartsWith(clean, "../")) {
    fp.everything = true;
    return;
  }
  std::string lower = base::ToLower(clean);
  if (changesOtherFiles(lower)) addReach(lower, fp);
  if (std::find(fp.paths.begin(), fp.paths.end(), lower) == fp.paths.end()) {
    fp.paths.push_back(std::move(lower));
  }
}

void MergeInto(const Footprint& from, Footprint& into) {
  if (from.everything) into.everything = true;
  for (const std::string& path : from.paths) {
    if (std::find(into.paths.begin(), into.paths.end(), path) == into.paths.end()) into.paths.push_back(path);
  }
}

void AddHeader(const PatchHeader& header, Footprint& fp) {
  if (header.undecodable) fp.everything = true;
  for (const std::string& path : header.paths) AddName(path, fp);
}

FootprintIndex::FootprintIndex(const std::vector<Footprint>& footprints) {
  auto number = [this](std::string_view name) {
    return numbers_.try_emplace(name, static_cast<uint32_t>(numbers_.size())).first->second;
  };
  size_t names = 0;
  for (const Footprint& fp : footprints) {
    for (const std::string& path : fp.paths)
      names += 1 + static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
  }
  numbers_.reserve(names);
  keys_.reserve(footprints.size());
  for (const Footprint& fp : footprints) {
    Keys& keys = keys_.emplace_back();
    keys.everything = fp.everything;
    for (const std::string& path : fp.paths) {
      keys.paths.push_back(number(path));
      for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        keys.dirs.push_back(number(std::string_view(path.data(), slash)));
      }
    }
  }
}

std::vector<std::vector<size_t>> FootprintIndex::Disjoint(const std::vector<size_t>& which) const {
  // Groups are filled 64 at a time, each a bit: for every path, the groups
  // holding it and the groups holding a path below it. A footprint that
  // fits none of the 64 waits for the next 64, which first fit gives too:
  // it overlaps every group before them.
  constexpr int kRound = 64;
  std::vector<std::vector<size_t>> groups;
  Marks<uint64_t> marks(numbers_.size());
  std::vector<size_t> pending(which.size());
  for (size_t k = 0; k < which.size(); ++k) pending[k] = k;
  while (!pending.empty()) {
    marks.Clear();
    const size_t first = groups.size();
    int opened = 0;
    uint64_t closed = 0;
    std::vector<size_t> later;
    for (size_t k : pending) {
      const Keys& keys = keys_[which[k]];
      const uint64_t open = opened == kRound ? ~uint64_t{0} : (uint64_t{1} << opened) - 1;
      const uint64_t taken = keys.everything ? open : closed | marks.Overlapping(keys);
      int group = 0;
      if (uint64_t free = open & ~taken; free != 0) {
        group = std::countr_zero(free);
      } else if (opened < kRound) {
        group = opened++;
        groups.emplace_back();
      } else {
        later.push_back(k);
        continue;
      }
      const uint64_t bit = uint64_t{1} << group;
      groups[first + static_cast<size_t>(group)].push_back(k);
      if (keys.everything) closed |= bit;
      marks.Put(keys, bit);
    }
    pending = std::move(later);
  }
  return groups;
}

FootprintIndex::Union::Union(const FootprintIndex& index) : index_(&index), marks_(index.numbers_.size()) {}

void FootprintIndex::Union::Add(size_t i) {
  const Keys& keys = index_->keys_[i];
  if (keys.everything) everything_ = true;
  if (!keys.paths.empty()) holdsPaths_ = true;
  marks_.Put(keys, 1);
}

bool FootprintIndex::Union::Overlaps(size_t i) const {
  if (empty()) return false;
  const Keys& keys = index_->keys_[i];
  return everything_ || keys.everything || marks_.Overlapping(keys) != 0;
}

bool FootprintIndex::Union::OverlapsPath(std::string_view key) const {
  if (empty()) return false;
  if (everything_ || key == ".") return true;
  // A path no footprint names, nor holds a name below, can overlap only
  // where a directory on its way is held.
  const std::string path = base::ToLower(key);
  const auto& numbers = index_->numbers_;
  if (auto it = numbers.find(path);
      it != numbers.end() && (marks_.holding[it->second] || marks_.below[it->second])) {
    return true;
  }
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (auto it = numbers.find(std::string_view(path).substr(0, slash));
        it != numbers.end() && marks_.holding[it->second]) {
      return true;
    }
  }
  return false;
}

void FootprintIndex::Union::Clear() {
  everything_ = false;
  holdsPaths_ = false;
  marks_.Clear();
}

}  // namespace orvo::patch
