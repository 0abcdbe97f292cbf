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

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Whether `name` is a relative path that cleaning and lower-casing leave
// as it is.
bool alreadyKey(std::string_view name) {
  return base::IsLocalClean(name) &&
         std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Adds a "---"/"+++" name after the one leading directory git strips.
void addStripped(std::string_view name, Footprint& fp) {
  if (name.empty() || name == "/dev/null") return;
  size_t slash = name.find('/');
  AddName(slash == std::string_view::npos ? name : name.substr(slash + 1), fp);
}

// Adds a name that git may have written in C quotes: a quoted one is read
// as git reads it (one that cannot be read counts as touching everything),
// a plain one through `addPlain`.
template <typename AddPlain>
void addMaybeQuoted(std::string_view rest, Footprint& fp, void (*addUnquoted)(std::string_view, Footprint&),
                    AddPlain addPlain) {
  if (rest.empty()) return;
  if (rest.front() != '"') {
    addPlain(rest);
    return;
  }
  std::string name;
  if (!UnquoteName(rest, name)) {
    fp.everything = true;
    return;
  }
  addUnquoted(name, fp);
}

// Adds a name as it stands on an extended header line ("rename from x").
void addWhole(std::string_view rest, Footprint& fp) {
  addMaybeQuoted(rest, fp, AddName, [&](std::string_view plain) {
    AddName(plain, fp);
    AddName(base::TrimSpace(plain), fp);
  });
}

// Adds the name of a "--- " or "+++ " line: up to a tab (git's reading),
// and up to a blank as well (a traditional diff with a date after it).
void addHeader(std::string_view rest, Footprint& fp) {
  addMaybeQuoted(rest, fp, addStripped, [&](std::string_view plain) {
    addStripped(plain.substr(0, plain.find('\t')), fp);
    addStripped(plain.substr(0, plain.find_first_of(" \t")), fp);
  });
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

bool UnquoteName(std::string_view quoted, std::string& name) {
  if (quoted.empty() || quoted.front() != '"') return false;
  name.clear();
  for (size_t i = 1; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c == '"') return true;
    if (c != '\\') {
      name += c;
      continue;
    }
    if (++i == quoted.size()) return false;
    switch (char e = quoted[i]) {
      case 'a': name += '\a'; break;
      case 'b': name += '\b'; break;
      case 'f': name += '\f'; break;
      case 'n': name += '\n'; break;
      case 'r': name += '\r'; break;
      case 't': name += '\t'; break;
      case 'v': name += '\v'; break;
      case '"': name += '"'; break;
      case '\\': name += '\\'; break;
      default:
        if (e < '0' || e > '3' || i + 2 >= quoted.size() || !isOctal(quoted[i + 1]) ||
            !isOctal(quoted[i + 2])) {
          return false;
        }
        name += static_cast<char>(((e - '0') << 6) | ((quoted[i + 1] - '0') << 3) | (quoted[i + 2] - '0'));
        i += 2;
    }
  }
  return false;  // no closing quote
}

void AddHeaderNames(std::string_view text, Footprint& fp) {
  for (std::string_view line; base::NextLine(text, line);) {
    if (base::EndsWith(line, "\r")) line.remove_suffix(1);
    AddHeaderLine(line, fp);
  }
}

void AddHeaderLine(std::string_view line, Footprint& fp) {
  static constexpr std::string_view kWholeNames[] = {"rename from ", "rename to ",  "copy from ",
                                                     "copy to ",     "rename old ", "rename new "};
  // Most lines are content: one look at their first byte tells.
  if (line.empty() || (line[0] != '-' && line[0] != '+' && line[0] != 'r' && line[0] != 'c')) return;
  if (base::StartsWith(line, "--- ") || base::StartsWith(line, "+++ ")) {
    addHeader(line.substr(4), fp);
    return;
  }
  for (std::string_view prefix : kWholeNames) {
    if (base::StartsWith(line, prefix)) addWhole(line.substr(prefix.size()), fp);
  }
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
