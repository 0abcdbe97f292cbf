#include "patch/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "git/git.h"
#include "patch/catalogue.h"

namespace orvo::patch {

namespace {

constexpr std::string_view kHeader = "orvo apply journal 1\n";
constexpr std::string_view kEnd = "end\n";
// A journal is a few bytes a target; the runs' own limits keep it far
// below this.
constexpr size_t kMaxJournalBytes = size_t{64} << 20;

struct Target {
  std::string object;  // "-" when the file was not there
  mode_t mode = 0;
  std::string path;  // relative to the source directory
};

// The source-relative paths the patches name, each once.
std::vector<std::string> targetsOf(const std::vector<std::string>& patchFiles) {
  std::vector<std::string> paths;
  for (const auto& file : patchFiles) {
    auto names = ExtractFilesFromPatch(file);
    if (!names) continue;  // git cannot read it either, and changes nothing
    for (auto& name : *names) {
      if (!base::IsLocalClean(base::Clean(name))) continue;  // git refuses those itself
      std::string clean = base::Clean(name);
      if (std::find(paths.begin(), paths.end(), clean) == paths.end()) paths.push_back(std::move(clean));
    }
  }
  return paths;
}

// The targets a journal names; none when it was cut short while written
// (git never ran then).
Result<std::vector<Target>> readJournal(const std::string& text) {
  std::vector<Target> targets;
  if (!base::EndsWith(text, kEnd)) return targets;
  if (!base::StartsWith(text, kHeader)) return Failf("{}: not an apply journal", ApplyJournal::Path());
  std::string_view rest = std::string_view(text).substr(kHeader.size());
  rest.remove_suffix(kEnd.size());
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    if (end == std::string_view::npos) return Failf("{}: cut short", ApplyJournal::Path());
    std::string_view record = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    size_t first = record.find(' ');
    size_t second = first == std::string_view::npos ? first : record.find(' ', first + 1);
    if (second == std::string_view::npos) return Failf("{}: unreadable record", ApplyJournal::Path());
    Target target;
    target.object = std::string(record.substr(0, first));
    std::string_view mode = record.substr(first + 1, second - first - 1);
    unsigned bits = 0;
    if (std::from_chars(mode.data(), mode.data() + mode.size(), bits, 8).ec != std::errc()) {
      return Failf("{}: unreadable record", ApplyJournal::Path());
    }
    target.mode = static_cast<mode_t>(bits);
    target.path = std::string(record.substr(second + 1));
    if (!base::IsLocalClean(target.path)) return Failf("{}: unreadable record", ApplyJournal::Path());
    targets.push_back(std::move(target));
  }
  return targets;
}

Status restore(const Target& target) {
  std::string path = dir::GetSrcPath(target.path);
  // Walked from the held source tree: a folder swapped for a link since
  // the run was killed leads nothing out of it.
  ORVO_ASSIGN_OR_RETURN(auto below, dir::OpenBelowSrc(path));
  const auto& [tree, rel] = below;
  if (target.object == "-") return tree.RemoveFile(rel);
  ORVO_ASSIGN_OR_RETURN(auto blob,
                        git::Run({"cat-file", "blob", target.object}, dir::SrcDir(), git::Streams::kCapture));
  if (!blob.Success()) return Fail(Wrapf(base::ExitError(blob), "read {} of {}", target.object, path));
  ORVO_TRY(tree.MakeDirectories(base::Dir(rel)));
  // A target git removed and had not written again is created anew; the
  // bits are set as recorded either way.
  ORVO_TRY(tree.RemoveFile(rel));
  ORVO_TRY(tree.WriteFileAtomically(rel, blob.out, target.mode));
  return tree.SetMode(rel, target.mode);
}

}  // namespace

std::string ApplyJournal::Path() { return dir::GetOrvoPath(".apply-journal"); }

Result<ApplyJournal> ApplyJournal::Begin(const std::vector<std::string>& patchFiles) {
  std::vector<Target> targets;
  std::vector<std::string> hashed;
  for (auto& path : targetsOf(patchFiles)) {
    struct stat st{};
    Target target;
    target.path = path;
    if (::lstat(dir::GetSrcPath(path).c_str(), &st) != 0) {
      target.object = "-";
    } else if (S_ISREG(st.st_mode)) {
      target.mode = st.st_mode & 07777;
      hashed.push_back(path);
    } else {
      continue;  // a link or a directory: git does not rewrite it in place
    }
    targets.push_back(std::move(target));
  }
  if (!hashed.empty()) {
    std::vector<std::string> args = {"hash-object", "-w", "--no-filters", "--"};
    args.insert(args.end(), hashed.begin(), hashed.end());
    ORVO_ASSIGN_OR_RETURN(auto run, git::Run(args, dir::SrcDir(), git::Streams::kCapture));
    if (!run.Success())
      return Fail(Wrap(base::ExitError(run), "failed to record the targets of the patches"));
    std::vector<std::string> ids;
    for (std::string_view rest = base::TrimSpace(run.out); !rest.empty();) {
      size_t end = std::min(rest.find('\n'), rest.size());
      ids.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    if (ids.size() != hashed.size())
      return Failf("failed to record the targets of the patches: git named {} of {}", ids.size(),
                   hashed.size());
    size_t next = 0;
    for (auto& target : targets) {
      if (target.object.empty()) target.object = ids[next++];
    }
  }
  std::string text(kHeader);
  for (const auto& target : targets) {
    text += fmt::format("{} {:o} {}", target.object, target.mode, target.path);
    text.push_back('\0');
  }
  text += kEnd;
  ORVO_TRY_WRAP(base::WriteFileAtomically(Path(), text), "failed to write the apply journal");
  ApplyJournal journal;
  journal.open_ = true;
  return journal;
}

void ApplyJournal::End() {
  if (!open_) return;
  open_ = false;
  ::unlink(Path().c_str());
}

Result<int> ApplyJournal::Repair() {
  struct stat st{};
  if (::lstat(Path().c_str(), &st) != 0 && errno == ENOENT) return 0;
  auto text = base::ReadRegularFile(Path(), kMaxJournalBytes);
  if (!text) return Fail(Wrap(std::move(text).error(), "failed to repair an interrupted run"));
  auto targets = readJournal(*text);
  if (!targets) return Fail(Wrap(std::move(targets).error(), "failed to repair an interrupted run"));
  for (const auto& target : *targets) {
    ORVO_TRY_WRAP(restore(target), "failed to repair an interrupted run");
  }
  if (::unlink(Path().c_str()) != 0 && errno != ENOENT) {
    return Fail(Wrap(base::PathError("remove", Path(), errno), "failed to repair an interrupted run"));
  }
  return static_cast<int>(targets->size());
}

std::string RepairedLine(int restored) {
  return fmt::format("  🔧 Repaired an interrupted run: {} files put back as they were\n", restored);
}

}  // namespace orvo::patch
