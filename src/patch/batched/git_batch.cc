#include "patch/batched/git_batch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/background.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"

namespace orvo::patch {

namespace {

// Keeps the messages of a verbose run, held whole in memory, small.
constexpr size_t kMaxVerboseBytes = size_t{2} * 1024 * 1024;

// `content` in a file that lives in memory only: nothing to remove
// afterwards, nor left behind by a killed run. A child handed it opens it
// by its path under /proc, as we can open ours; nullopt where such files,
// or /proc, cannot be had.
std::optional<int> memoryFile(std::string_view content) {
  int fd = ::memfd_create("orvo-marker", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (base::WriteAll(fd, content) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  int opened = ::open(fmt::format("/proc/self/fd/{}", fd).c_str(), O_RDONLY | O_CLOEXEC);
  if (opened < 0) {
    ::close(fd);
    return std::nullopt;
  }
  ::close(opened);
  return fd;
}

// `content` in a temporary file of the tool's folder, removed with the
// object (or by the next run, should this one be killed).
Result<std::unique_ptr<base::TemporaryFile>> writeTempFile(const std::string& content) {
  auto file = std::make_unique<base::TemporaryFile>(dir::OrvoDir(), "marker.patch");
  if (file->fd() < 0) return Fail(base::PathError("open", file->path(), file->error()));
  if (int err = base::WriteAll(file->fd(), content); err != 0) {
    return Fail(base::PathError("write", file->path(), err));
  }
  if (int err = file->Close(); err != 0) return Fail(base::PathError("close", file->path(), err));
  return file;
}

std::vector<std::string> checkArgs(Direction direction) {
  std::vector<std::string> args = {"apply", "--check"};
  if (direction == Direction::kReverse) args.emplace_back("--reverse");
  return args;
}

// Whether the check passes for each of `which` (all of them in one run).
Result<bool> allPass(const std::vector<std::string>& paths, const std::vector<size_t>& which,
                     Direction direction) {
  std::vector<std::string> args = checkArgs(direction);
  for (size_t i : which) args.push_back(paths[i]);
  ORVO_ASSIGN_OR_RETURN(auto run, git::RunForMessages(args));
  return run.Success();
}

enum class Verdict { kPass, kFail, kUnknown };

// What one verbose run says of each of `which`. git names every file
// section it checks ("Checking patch <name>...") and follows a section that
// does not apply with "error: " lines; with --reject it goes on to the next
// file instead of stopping, and with --check it writes nothing. Everything
// up to a marker's line belongs to the patch before that marker. A patch
// whose piece is not closed by its marker (git stopped early) stays
// unknown. nullopt when the messages cannot be cut cleanly at all.
Result<std::optional<std::vector<Verdict>>> readVerdictsOnce(const std::vector<std::string>& paths,
                                                             const std::vector<size_t>& which,
                                                             Direction direction, const Markers& markers) {
  std::vector<std::string> args = checkArgs(direction);
  args.emplace_back("-v");
  args.emplace_back("--reject");
  for (size_t i : which) {
    args.push_back(paths[i]);
    args.push_back(markers.File(direction));
  }
  ORVO_ASSIGN_OR_RETURN(auto run, git::RunForMessages(args, markers.Files()));
  const std::string markerLine = fmt::format("Checking patch {}...", markers.Name());
  std::vector<Verdict> verdicts(which.size(), Verdict::kUnknown);
  size_t closed = 0;
  bool failed = false;
  for (std::string_view line : base::SplitLines(run.err)) {
    if (line == markerLine) {
      if (closed == which.size()) return std::nullopt;
      verdicts[closed++] = failed ? Verdict::kFail : Verdict::kPass;
      failed = false;
      continue;
    }
    // A marker that did not pass, or trouble after the last one.
    if (line.find(markers.Name()) != std::string_view::npos) return std::nullopt;
    bool problem = base::StartsWith(line, "error: ") || base::StartsWith(line, "fatal: ");
    if (closed == which.size() && problem) return std::nullopt;
    failed = failed || problem;
  }
  return verdicts;
}

// readVerdictsOnce over runs of at most kMaxVerboseBytes of patch text:
// git quotes what it searched for with each failure, so its messages grow
// with the patches, and they are held in memory whole.
Result<std::optional<std::vector<Verdict>>> readVerdicts(const std::vector<std::string>& paths,
                                                         const std::vector<size_t>& sizes,
                                                         const std::vector<size_t>& which,
                                                         Direction direction, const Markers& markers) {
  std::vector<Verdict> verdicts;
  std::vector<size_t> part;
  size_t bytes = 0;
  for (size_t k = 0; k <= which.size(); ++k) {
    size_t size = k < which.size() ? sizes[which[k]] : 0;
    if (!part.empty() && (k == which.size() || bytes + size > kMaxVerboseBytes)) {
      ORVO_ASSIGN_OR_RETURN(auto read, readVerdictsOnce(paths, part, direction, markers));
      if (!read) return std::nullopt;
      verdicts.insert(verdicts.end(), read->begin(), read->end());
      // What git did not get to is asked again by the caller.
      if (k < which.size() && read->back() == Verdict::kUnknown) {
        verdicts.resize(which.size(), Verdict::kUnknown);
        return verdicts;
      }
      part.clear();
      bytes = 0;
    }
    if (k < which.size()) {
      part.push_back(which[k]);
      bytes += size;
    }
  }
  return verdicts;
}

// Settles `which` by halving: a run over a set that passes settles all of
// it, a run over one patch settles that one. `knownToFail` spares the run
// over the whole set when a larger run already failed.
Status bisect(const std::vector<std::string>& paths, const std::vector<size_t>& which, Direction direction,
              bool knownToFail, std::vector<bool>& out) {
  if (which.empty()) return Ok();
  // A set of one that failed as a whole: that one fails.
  if (which.size() == 1 && knownToFail) {
    out[which[0]] = false;
    return Ok();
  }
  if (!knownToFail) {
    ORVO_ASSIGN_OR_RETURN(bool pass, allPass(paths, which, direction));
    if (pass || which.size() == 1) {
      for (size_t i : which) out[i] = pass;
      return Ok();
    }
  }
  size_t half = which.size() / 2;
  std::vector<size_t> left(which.begin(), which.begin() + static_cast<std::ptrdiff_t>(half));
  std::vector<size_t> right(which.begin() + static_cast<std::ptrdiff_t>(half), which.end());
  ORVO_ASSIGN_OR_RETURN(bool leftPasses, allPass(paths, left, direction));
  if (leftPasses) {
    for (size_t i : left) out[i] = true;
    return bisect(paths, right, direction, /*knownToFail=*/true, out);
  }
  if (left.size() == 1) {
    out[left[0]] = false;
  } else {
    ORVO_TRY(bisect(paths, left, direction, /*knownToFail=*/true, out));
  }
  return bisect(paths, right, direction, /*knownToFail=*/false, out);
}

// Settles `which` (at most one command line) checking each patch once: a
// verbose run read patch by patch, its pieces taken as they read; where
// git stopped early, the first patch it did not get to is checked alone
// and the rest again after it.
Status settle(const std::vector<std::string>& paths, const std::vector<size_t>& sizes,
              std::vector<size_t> which, Direction direction, const Markers& markers,
              std::vector<bool>& out) {
  while (!which.empty()) {
    if (which.size() == 1) return bisect(paths, which, direction, false, out);
    if (which.size() == 2) {
      // Two runs side by side take about as long as one.
      base::Background<Result<bool>> second([&] { return allPass(paths, {which[1]}, direction); });
      auto first = allPass(paths, {which[0]}, direction);
      auto other = second.Get();
      ORVO_TRY(first);
      ORVO_TRY(other);
      out[which[0]] = *first;
      out[which[1]] = *other;
      return Ok();
    }
    ORVO_ASSIGN_OR_RETURN(auto read, readVerdicts(paths, sizes, which, direction, markers));
    if (!read) return bisect(paths, which, direction, /*knownToFail=*/false, out);
    const std::vector<Verdict>& verdicts = *read;
    std::vector<size_t> unknown;
    for (size_t k = 0; k < which.size(); ++k) {
      if (verdicts[k] == Verdict::kUnknown) {
        unknown.push_back(which[k]);
      } else {
        out[which[k]] = verdicts[k] == Verdict::kPass;
      }
    }
    if (!unknown.empty()) {
      // git stopped at the first of them: take it alone, go on after it.
      ORVO_TRY(bisect(paths, {unknown.front()}, direction, false, out));
      unknown.erase(unknown.begin());
    }
    which = std::move(unknown);
  }
  return Ok();
}

// Calls `record` with the names of each `git apply --numstat -z` record:
// "added\tdeleted\tname\0", or for a rename possibly
// "added\tdeleted\t\0old\0new\0".
template <class Fn>
void forEachRecord(std::string_view out, Fn record) {
  auto token = [&out]() {
    size_t end = out.find('\0');
    std::string_view t = out.substr(0, end);
    out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
    return t;
  };
  while (!out.empty()) {
    std::string_view fields = token();
    size_t tab1 = fields.find('\t');
    size_t tab2 = tab1 == std::string_view::npos ? tab1 : fields.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return;
    std::string_view name = fields.substr(tab2 + 1);
    if (name.empty()) {
      std::string from(token());
      record(std::vector<std::string>{from, std::string(token())});
    } else {
      record(std::vector<std::string>{std::string(name)});
    }
  }
}

}  // namespace

Result<std::unique_ptr<Markers>> Markers::Create() {
  std::unique_ptr<Markers> markers(new Markers());
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0;; ++attempt) {
    std::string top = fmt::format(".orvo-batch-marker-{:x}-{:x}-{}", ::getpid(), stamp, attempt);
    struct stat st{};
    if (::lstat(dir::GetSrcPath(top).c_str(), &st) != 0 && errno == ENOENT) {
      markers->name_ = top + "/m";
      break;
    }
    if (attempt == 100) return Failf("no free marker path in {}", dir::SrcDir());
  }
  const std::string& n = markers->name_;
  const std::string forward = fmt::format(
      "diff --git a/{0} b/{0}\nnew file mode 100644\n--- /dev/null\n+++ b/{0}\n@@ -0,0 +1 @@\n+m\n", n);
  const std::string reverse = fmt::format(
      "diff --git a/{0} b/{0}\ndeleted file mode 100644\n--- a/{0}\n+++ /dev/null\n@@ -1 +0,0 @@\n-m\n", n);
  if (auto f = memoryFile(forward)) {
    markers->files_.push_back(*f);
    if (auto r = memoryFile(reverse)) {
      markers->files_.push_back(*r);
      // Handed to git as its descriptors 3 and 4.
      markers->forward_ = "/proc/self/fd/3";
      markers->reverse_ = "/proc/self/fd/4";
      return markers;
    }
  }
  for (int file : markers->files_) ::close(file);
  markers->files_.clear();
  for (const std::string* content : {&forward, &reverse}) {
    ORVO_ASSIGN_OR_RETURN(auto file, writeTempFile(*content));
    markers->named_.push_back(std::move(file));
  }
  markers->forward_ = markers->named_[0]->path();
  markers->reverse_ = markers->named_[1]->path();
  return markers;
}

Markers::~Markers() {
  for (int file : files_) ::close(file);
}

std::vector<std::pair<size_t, size_t>> CommandLineChunks(const std::vector<std::string>& paths,
                                                         size_t markerLength) {
  std::vector<std::pair<size_t, size_t>> chunks;
  size_t begin = 0, bytes = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    size_t cost = paths[i].size() + markerLength + 2;
    if (i > begin && (bytes + cost > kMaxCommandBytes || i - begin == kMaxPatchesPerRun)) {
      chunks.emplace_back(begin, i);
      begin = i;
      bytes = 0;
    }
    bytes += cost;
  }
  if (begin < paths.size()) chunks.emplace_back(begin, paths.size());
  return chunks;
}

Result<std::vector<bool>> CheckEach(const std::vector<std::string>& paths, const std::vector<size_t>& sizes,
                                    Direction direction, const Markers& markers) {
  std::vector<bool> out(paths.size(), false);
  for (auto [begin, end] : CommandLineChunks(paths, markers.File(direction).size())) {
    std::vector<size_t> which;
    for (size_t i = begin; i < end; ++i) which.push_back(i);
    ORVO_TRY(settle(paths, sizes, std::move(which), direction, markers, out));
  }
  return out;
}

size_t CountNumstatRecords(std::string_view out) {
  size_t records = 0;
  forEachRecord(out, [&records](const std::vector<std::string>&) { ++records; });
  return records;
}

Result<std::vector<std::optional<Numstat>>> NumstatNames(const std::vector<std::string>& paths,
                                                         const Markers& markers) {
  std::vector<std::optional<Numstat>> out(paths.size());
  const std::string& marker = markers.File(Direction::kForward);
  for (auto [begin, end] : CommandLineChunks(paths, marker.size())) {
    size_t next = begin;
    while (next < end) {
      std::vector<std::string> args = {"apply", "--numstat", "-z"};
      for (size_t i = next; i < end; ++i) {
        args.push_back(paths[i]);
        args.push_back(marker);
      }
      ORVO_ASSIGN_OR_RETURN(auto run, git::RunForMessages(args, markers.Files()));
      size_t current = next;
      Numstat own;
      forEachRecord(run.out, [&](std::vector<std::string> names) {
        if (current == end) return;
        if (names.size() == 1 && names[0] == markers.Name()) {
          out[current++] = std::move(own);
          own = Numstat();
          return;
        }
        own.records++;
        for (auto& name : names) own.names.push_back(std::move(name));
      });
      if (current == next) {
        // git could not read the first patch of the run: make sure of it
        // alone before calling it unreadable.
        ORVO_ASSIGN_OR_RETURN(auto alone, git::RunForMessages({"apply", "--numstat", "-z", paths[next]}));
        if (alone.Success()) {
          Numstat single;
          forEachRecord(alone.out, [&](std::vector<std::string> names) {
            single.records++;
            for (auto& name : names) single.names.push_back(std::move(name));
          });
          out[next] = std::move(single);
        }
        ++current;
      }
      next = current;
    }
  }
  return out;
}

}  // namespace orvo::patch
