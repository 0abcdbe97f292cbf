#include "patch/header.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"

namespace orvo::patch {

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Decodes the quoted name at the start of `text` into `name` and returns
// how many bytes it took, or 0 when `text` does not start with one.
size_t unquotePrefix(std::string_view text, std::string& name) {
  if (text.empty() || text.front() != '"') return 0;
  name.clear();
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      name += c;
      continue;
    }
    if (++i == text.size()) return 0;
    switch (char e = text[i]) {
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
        if (e < '0' || e > '3' || i + 2 >= text.size() || !isOctal(text[i + 1]) || !isOctal(text[i + 2])) {
          return 0;
        }
        name += static_cast<char>(((e - '0') << 6) | ((text[i + 1] - '0') << 3) | (text[i + 2] - '0'));
        i += 2;
    }
  }
  return 0;  // no closing quote
}

// `name` after the first directory git strips from it, or "" when it has
// no directory to strip.
std::string_view stripped(std::string_view name) {
  size_t slash = name.find('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
}

// Why the tool must never let git write `name`, or "".
std::string_view unsafeBecause(std::string_view name) {
  if (name.empty()) return "";
  if (name.front() == '/') return "an absolute path";
  std::string_view first;
  bool firstSeen = false;
  for (size_t start = 0;;) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part == "..") return "a path through '..'";
    if (base::ToLower(part) == ".git") return "a path inside .git";
    if (!firstSeen && !part.empty() && part != ".") {
      first = part;
      firstSeen = true;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (first == "orvo") return "a path inside orvo/, the tool's own folder";
  return "";
}

// The hunk header "@@ -a[,b] +c[,d] @@": the line counts b and d.
bool hunkCounts(std::string_view line, long& oldLines, long& newLines) {
  if (!base::StartsWith(line, "@@ -")) return false;
  auto number = [&line](size_t& at, long& out) {
    const char* begin = line.data() + at;
    auto [end, ec] = std::from_chars(begin, line.data() + line.size(), out);
    if (ec != std::errc() || end == begin) return false;
    at += static_cast<size_t>(end - begin);
    return true;
  };
  // One side: "start[,count]"; the count is 1 when left out.
  auto side = [&](size_t& at, long& count) {
    long start = 0;
    if (!number(at, start)) return false;
    count = 1;
    if (at < line.size() && line[at] == ',') {
      ++at;
      if (!number(at, count)) return false;
    }
    return true;
  };
  size_t at = 4;
  if (!side(at, oldLines)) return false;
  if (at + 1 >= line.size() || line[at] != ' ' || line[at + 1] != '+') return false;
  at += 2;
  return side(at, newLines) && oldLines >= 0 && newLines >= 0;
}

class Reader {
 public:
  explicit Reader(PatchHeader& header) : header_(header) {}

  void Line(std::string_view line) {
    if (base::EndsWith(line, "\r")) line.remove_suffix(1);
    if (oldLeft_ > 0 || newLeft_ > 0) {
      if (hunkLine(line)) return;
      // Not a line of the hunk: the hunk was cut short, and this line is
      // read as what it looks like.
      oldLeft_ = newLeft_ = 0;
    }
    if (line.empty()) return;
    switch (line[0]) {
      case 'd':
        if (base::StartsWith(line, "diff --git ")) {
          startSection();
          gitLine(line.substr(11));
        } else if (base::StartsWith(line, "deleted file mode")) {
          header_.deletes = true;
        }
        return;
      case '-':
        if (base::StartsWith(line, "--- ")) {
          // In a diff without git's header, a new file's "---" line comes
          // after the hunks of the one before.
          if (hunkSeen_) startSection();
          nameLine(line.substr(4), /*old=*/true);
        }
        return;
      case '+':
        if (base::StartsWith(line, "+++ ")) nameLine(line.substr(4), /*old=*/false);
        return;
      case '@':
        if (hunkCounts(line, oldLeft_, newLeft_)) hunkSeen_ = true;
        return;
      case 'n':
        if (base::StartsWith(line, "new file mode")) header_.creates = true;
        return;
      case 'i':
        if (base::StartsWith(line, "index ")) indexLine(line.substr(6));
        return;
      case 'r':
      case 'c':
        for (std::string_view prefix :
             {"rename from ", "rename to ", "copy from ", "copy to ", "rename old ", "rename new "}) {
          if (base::StartsWith(line, prefix)) wholeName(line.substr(prefix.size()));
        }
        return;
      default: return;
    }
  }

  void Finish() { startSection(); }

 private:
  // Takes a line of the current hunk; false when it is none.
  bool hunkLine(std::string_view line) {
    // An empty line is an empty context line that lost its blank.
    char kind = line.empty() ? ' ' : line[0];
    switch (kind) {
      case ' ':
        if (oldLeft_ == 0 || newLeft_ == 0) return false;
        --oldLeft_;
        --newLeft_;
        return true;
      case '-':
        if (oldLeft_ == 0) return false;
        --oldLeft_;
        return true;
      case '+':
        if (newLeft_ == 0) return false;
        --newLeft_;
        return true;
      case '\\': return true;  // "\ No newline at end of file"
      default: return false;
    }
  }

  // Ends the current section: a section whose "---"/"+++" lines named
  // nothing is named by its other lines.
  void startSection() {
    if (!sectionNamed_) {
      for (const std::string& name : fallback_) addName(name);
    }
    fallback_.clear();
    sectionNamed_ = false;
    hunkSeen_ = false;
  }

  void addName(const std::string& name) {
    if (name.empty()) return;
    if (std::find(header_.names.begin(), header_.names.end(), name) == header_.names.end()) {
      header_.names.push_back(name);
    }
    check(name);
  }
  void addPath(std::string_view path) {
    if (path.empty()) return;
    if (std::find(header_.paths.begin(), header_.paths.end(), path) == header_.paths.end()) {
      header_.paths.emplace_back(path);
    }
  }
  void check(std::string_view name) {
    if (header_.unsafe) return;
    if (std::string_view why = unsafeBecause(name); !why.empty()) {
      header_.unsafe = "it names " + std::string(name) + ", " + std::string(why);
    }
  }

  // A "--- " or "+++ " line after its sign and blank. git ends a name
  // that holds a blank with a tab and quotes one with unusual bytes; any
  // other name ends at the first white space.
  void nameLine(std::string_view rest, bool old) {
    while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return;
    std::string name;
    if (rest.front() == '"') {
      if (unquotePrefix(rest, name) == 0) {
        header_.undecodable = true;
        name = std::string(rest.substr(0, std::find_if(rest.begin(), rest.end(), isSpace) - rest.begin()));
      } else {
        addPath(stripped(name));
      }
    } else {
      size_t tab = rest.find('\t');
      std::string_view upToBlank =
          rest.substr(0, static_cast<size_t>(std::find_if(rest.begin(), rest.end(), isSpace) - rest.begin()));
      std::string_view cut = tab == std::string_view::npos ? upToBlank : rest.substr(0, tab);
      name = std::string(cut);
      // git reads a name up to its tab; a traditional diff puts a date
      // after a blank. Both may be what git patches.
      if (cut != "/dev/null") {
        addPath(stripped(cut));
        addPath(stripped(upToBlank));
      }
    }
    if (name == "/dev/null") {
      (old ? header_.creates : header_.deletes) = true;
      sectionNamed_ = true;
      return;
    }
    sectionNamed_ = true;
    check(stripped(name));
    if (base::StartsWith(name, "a/") || base::StartsWith(name, "b/")) name.erase(0, 2);
    addName(name);
  }

  // A name given whole on a "rename"/"copy" line.
  void wholeName(std::string_view rest) {
    std::string name;
    if (!rest.empty() && rest.front() == '"') {
      if (unquotePrefix(rest, name) == 0) {
        header_.undecodable = true;
        return;
      }
      addPath(name);
    } else {
      name = std::string(rest);
      addPath(rest);
      addPath(base::TrimSpace(rest));
    }
    check(name);
    fallback_.push_back(std::move(name));
  }

  // The two names of "diff --git <a> <b>", read as git reads them: each
  // may be quoted; two unquoted ones are told apart by being the same
  // name after their first directory.
  void gitLine(std::string_view rest) {
    std::string first, second;
    if (size_t used = unquotePrefix(rest, first); used > 0) {
      rest.remove_prefix(used);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (unquotePrefix(rest, second) == 0) second = std::string(rest);
    } else if (size_t quote = rest.find(" \""); quote != std::string_view::npos) {
      first = std::string(rest.substr(0, quote));
      if (unquotePrefix(rest.substr(quote + 1), second) == 0) return;
    } else {
      for (size_t blank = rest.find(' '); blank != std::string_view::npos;
           blank = rest.find(' ', blank + 1)) {
        std::string_view a = stripped(rest.substr(0, blank)), b = stripped(rest.substr(blank + 1));
        if (!a.empty() && a == b) {
          first = std::string(rest.substr(0, blank));
          second = std::string(rest.substr(blank + 1));
          break;
        }
      }
    }
    std::string_view a = stripped(first), b = stripped(second);
    for (std::string_view path : {a, b}) {
      if (path.empty()) continue;
      addPath(path);
      check(path);
    }
    // A rename's names come from its own lines.
    if (!a.empty() && a == b) fallback_.emplace_back(a);
  }

  void indexLine(std::string_view range) {
    size_t dots = range.find("..");
    if (dots == std::string_view::npos) return;
    std::string_view old = range.substr(0, dots);
    if (old.empty() || old.find_first_not_of('0') == std::string_view::npos) return;
    if (std::find(header_.preImages.begin(), header_.preImages.end(), old) == header_.preImages.end()) {
      header_.preImages.emplace_back(old);
    }
  }

  PatchHeader& header_;
  long oldLeft_ = 0, newLeft_ = 0;  // lines of the current hunk still to come
  bool hunkSeen_ = false;           // the current section has had a hunk
  bool sectionNamed_ = false;       // its "---"/"+++" lines named something
  std::vector<std::string> fallback_;
};

}  // namespace

bool UnquoteName(std::string_view quoted, std::string& name) { return unquotePrefix(quoted, name) > 0; }

PatchHeader ReadPatchHeader(std::string_view text) {
  PatchHeader header;
  Reader reader(header);
  for (std::string_view line; base::NextLine(text, line);) reader.Line(line);
  reader.Finish();
  return header;
}

Status ReadPatchFile(const std::string& path, std::string& text, PatchHeader& header, int dirfd,
                     const std::string& name) {
  header = PatchHeader();
  Status read = dirfd >= 0 ? base::ReadRegularFileAt(dirfd, name, path, kMaxPatchFileBytes, text)
                           : base::ReadRegularFileInto(path, kMaxPatchFileBytes, text);
  if (!read) return read;
  header = ReadPatchHeader(text);
  return Ok();
}

Result<PatchHeader> ReadPatchFileHeader(const std::string& path) {
  std::string text;
  PatchHeader header;
  ORVO_TRY(ReadPatchFile(path, text, header));
  return header;
}

}  // namespace orvo::patch
