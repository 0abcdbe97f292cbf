#include "patch/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/beneath.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/catalogue.h"

namespace orvo::patch {

namespace {

constexpr std::string_view kHeader = "orvo apply journal 2\n";
constexpr std::string_view kEnd = "end\n";
// A journal is a few bytes a target; the runs' own limits keep it far
// below this.
constexpr size_t kMaxJournalBytes = size_t{64} << 20;

struct Target {
  std::string object;  // "-" when the file was not there
  mode_t mode = 0;
  std::string path;  // relative to the source directory
};

// Which run wrote a journal: enough to tell whether it still runs.
struct RunIdentity {
  long pid = 0;
  std::string boot = "-";   // the system's boot id
  std::string start = "-";  // the process's start, in clock ticks since boot
};

struct Journal {
  RunIdentity run;
  ApplyMode mode = ApplyMode::kForward;
  std::vector<std::string> patches;  // object ids, in order
  std::vector<Target> targets;
};

const char* modeWord(ApplyMode mode) {
  switch (mode) {
    case ApplyMode::kForward: return "forward";
    case ApplyMode::kReverse: return "reverse";
    case ApplyMode::kThreeWay: return "3way";
  }
  return "forward";
}

// --- who runs ----------------------------------------------------------------

std::string bootId() {
  auto text = base::ReadRegularFile("/proc/sys/kernel/random/boot_id", 256);
  if (!text) return "-";
  std::string id(base::TrimSpace(*text));
  return id.empty() || id.find(' ') != std::string::npos ? "-" : id;
}

// Field 22 of /proc/<pid>/stat: when the process started.
std::string startOf(long pid) {
  auto text = base::ReadRegularFile(fmt::format("/proc/{}/stat", pid), 4096);
  if (!text) return "-";
  // The command name in parentheses may hold blanks; the fields after it
  // begin with the state, field 3.
  size_t close = text->rfind(')');
  if (close == std::string::npos) return "-";
  std::vector<std::string> fields = base::Split(std::string_view(*text).substr(close + 2), ' ');
  return fields.size() > 19 && !fields[19].empty() ? fields[19] : "-";
}

RunIdentity thisRun() {
  RunIdentity run;
  run.pid = ::getpid();
  run.boot = bootId();
  run.start = startOf(run.pid);
  return run;
}

// Whether the run that wrote a journal goes on elsewhere. Our own process
// is not: a journal of ours still there is one a git ended by a signal
// left.
bool stillRunning(const RunIdentity& run) {
  if (run.pid == ::getpid()) return false;
  if (run.boot == "-" || run.start == "-" || run.boot != bootId()) return false;
  if (::kill(static_cast<pid_t>(run.pid), 0) != 0 && errno == ESRCH) return false;
  return startOf(run.pid) == run.start;
}

// --- writing -----------------------------------------------------------------

// The source-relative paths the patches name, each once, and the patches
// git can read at all (git changes nothing for the others).
std::vector<std::string> targetsOf(const std::vector<std::string>& patchFiles,
                                   std::vector<std::string>& readable) {
  std::vector<std::string> paths;
  for (const auto& file : patchFiles) {
    auto names = ExtractFilesFromPatch(file);
    if (!names) continue;
    readable.push_back(file);
    for (auto& name : *names) {
      std::string clean = base::Clean(name);
      if (!base::IsLocalClean(clean)) continue;  // git refuses those itself
      if (std::find(paths.begin(), paths.end(), clean) == paths.end()) paths.push_back(std::move(clean));
    }
  }
  return paths;
}

// The object ids `git hash-object` printed, one a line.
std::vector<std::string> idsIn(std::string_view out) {
  std::vector<std::string> ids;
  for (std::string_view line : base::SplitLines(base::TrimSpace(out)))
    ids.emplace_back(base::TrimSpace(line));
  return ids;
}

std::string journalText(const Journal& journal) {
  std::string text(kHeader);
  text += fmt::format("run {} {} {}\n{}\n", journal.run.pid, journal.run.boot, journal.run.start,
                      modeWord(journal.mode));
  for (const auto& patch : journal.patches) {
    text += "patch " + patch;
    text.push_back('\0');
  }
  for (const auto& target : journal.targets) {
    text += fmt::format("target {} {:o} {}", target.object, target.mode, target.path);
    text.push_back('\0');
  }
  text += kEnd;
  return text;
}

// --- reading -----------------------------------------------------------------

bool isObjectId(std::string_view text) {
  return (text.size() == 40 || text.size() == 64) &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether a journal may name `path`: below the source directory, and
// neither in git's folder (of any repository) nor in the tool's own.
bool mayTouch(std::string_view path) {
  if (!base::IsLocalClean(path)) return false;
  if (path == "orvo" || base::StartsWith(path, "orvo/")) return false;
  for (const std::string& element : base::Split(path, '/')) {
    if (base::ToLower(element) == ".git") return false;
  }
  return true;
}

// The journal `text` says, or why it is not one this tool writes.
Result<Journal> parseJournal(std::string_view text) {
  auto bad = [](std::string_view why) { return Failf("{}", why); };
  if (!base::StartsWith(text, kHeader)) return bad("it does not begin as an apply journal does");
  if (!base::EndsWith(text, kEnd)) return bad("it does not end as an apply journal does");
  text.remove_prefix(kHeader.size());
  text.remove_suffix(kEnd.size());

  Journal journal;
  size_t line = text.find('\n');
  if (line == std::string_view::npos) return bad("it names no run");
  std::vector<std::string> run = base::Split(text.substr(0, line), ' ');
  if (run.size() != 4 || run[0] != "run" || run[1].empty() ||
      std::from_chars(run[1].data(), run[1].data() + run[1].size(), journal.run.pid).ec != std::errc() ||
      journal.run.pid <= 0) {
    return bad("its run line is unreadable");
  }
  journal.run.boot = run[2];
  journal.run.start = run[3];
  text.remove_prefix(line + 1);

  line = text.find('\n');
  std::string_view modeLine = text.substr(0, line);
  if (modeLine == "forward") {
    journal.mode = ApplyMode::kForward;
  } else if (modeLine == "reverse") {
    journal.mode = ApplyMode::kReverse;
  } else if (modeLine == "3way") {
    journal.mode = ApplyMode::kThreeWay;
  } else {
    return bad("it names no way of applying");
  }
  text.remove_prefix(line == std::string_view::npos ? text.size() : line + 1);

  std::set<std::string> seen;
  while (!text.empty()) {
    size_t end = text.find('\0');
    if (end == std::string_view::npos) return bad("a record is cut short");
    std::string_view record = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (base::StartsWith(record, "patch ")) {
      std::string_view id = record.substr(6);
      if (!isObjectId(id) || !journal.targets.empty()) return bad("a patch record is unreadable");
      journal.patches.emplace_back(id);
      continue;
    }
    if (!base::StartsWith(record, "target ")) return bad("a record is neither a patch nor a target");
    record.remove_prefix(7);
    size_t first = record.find(' ');
    size_t second = first == std::string_view::npos ? first : record.find(' ', first + 1);
    if (second == std::string_view::npos) return bad("a target record is unreadable");
    Target target;
    target.object = std::string(record.substr(0, first));
    std::string_view mode = record.substr(first + 1, second - first - 1);
    unsigned bits = 0;
    auto [modeEnd, ec] = std::from_chars(mode.data(), mode.data() + mode.size(), bits, 8);
    if (ec != std::errc() || modeEnd != mode.data() + mode.size() || bits > 07777 ||
        (target.object != "-" && !isObjectId(target.object))) {
      return bad("a target record is unreadable");
    }
    target.mode = static_cast<mode_t>(bits);
    target.path = std::string(record.substr(second + 1));
    if (!mayTouch(target.path)) {
      return Failf("it names {}, which no patch may change", base::Quote(target.path));
    }
    if (!seen.insert(target.path).second) return bad("it names a target twice");
    journal.targets.push_back(std::move(target));
  }
  return journal;
}

Error refused(const Error& why) {
  return Errorf(
      "refusing the apply journal {}: {}; nothing was put back. Look at it, then remove it with 'orvo "
      "doctor --fix'",
      ApplyJournal::Path(), why.message());
}

// The journal on disk, or why it is refused.
Result<Journal> load() {
  auto text = base::ReadRegularFile(ApplyJournal::Path(), kMaxJournalBytes);
  if (!text) return Fail(refused(text.error()));
  auto journal = parseJournal(*text);
  if (!journal) return Fail(refused(journal.error()));
  if (stillRunning(journal->run)) {
    return Failf("the run that wrote the apply journal {} (process {}) is still running",
                 ApplyJournal::Path(), journal->run.pid);
  }
  return journal;
}

// --- what the run could have left ---------------------------------------------

// The content of objects git holds, asked in one run; an object git lacks
// is left out.
Result<std::map<std::string, std::string>> contentsOf(const std::vector<std::string>& ids) {
  std::map<std::string, std::string> contents;
  if (ids.empty()) return contents;
  std::string list;
  for (const auto& id : ids) list += id + "\n";
  ORVO_ASSIGN_OR_RETURN(auto run, git::RunForMessages({"cat-file", "--batch"}, {}, {}, list));
  if (!run.Success()) return Fail(Wrap(base::ExitError(run), "failed to read the recorded contents"));
  // "<id> <type> <size>\n<content>\n", or "<id> missing\n".
  std::string_view out = run.out;
  while (!out.empty()) {
    size_t eol = out.find('\n');
    if (eol == std::string_view::npos) break;
    std::vector<std::string> head = base::Split(out.substr(0, eol), ' ');
    out.remove_prefix(eol + 1);
    if (head.size() != 3) continue;
    size_t size = 0;
    std::from_chars(head[2].data(), head[2].data() + head[2].size(), size);
    if (size > out.size()) break;
    contents[head[0]] = std::string(out.substr(0, size));
    out.remove_prefix(std::min(out.size(), size + 1));
  }
  return contents;
}

// What a target may hold after the run: each state git worked out on the
// way, as content (nullopt: the file is gone).
using States = std::vector<std::optional<std::string>>;

// A scratch index in git's folder, named with the tool's pattern, that git
// creates on first use; removed with the object.
class ScratchIndex {
 public:
  ScratchIndex() : file_(git::GitDir(), "index") {
    // git wants no file there rather than an empty one.
    if (file_.fd() >= 0) ::unlink(file_.path().c_str());
  }
  std::vector<std::string> env() const { return {"GIT_INDEX_FILE=" + file_.path()}; }

 private:
  base::TemporaryFile file_;
};

// The states the patches lead each target through, worked out by git from
// the recorded objects in a scratch index: applied all at once where no
// two patches share a target, else one after another. A patch git cannot
// apply there, the run's git could not either: it changed nothing.
Result<std::map<std::string, States>> afterStates(const Journal& journal,
                                                  const std::map<std::string, std::string>& contents) {
  std::map<std::string, States> states;
  ScratchIndex index;
  std::string entries;
  for (const auto& target : journal.targets) {
    if (target.object == "-") continue;
    entries +=
        fmt::format("{} {}\t{}", (target.mode & 0111) != 0 ? "100755" : "100644", target.object, target.path);
    entries.push_back('\0');
  }
  if (!entries.empty()) {
    ORVO_ASSIGN_OR_RETURN(auto filled, git::RunForMessages({"update-index", "-z", "--add", "--index-info"},
                                                           {}, index.env(), entries));
    if (!filled.Success()) return states;
  }

  std::vector<std::string> texts;
  std::map<std::string, int> touched;
  for (const auto& id : journal.patches) {
    auto found = contents.find(id);
    if (found == contents.end()) break;  // git lacks it: nothing more is known
    texts.push_back(found->second);
    for (const auto& name : ExtractFilesFromPatchText(found->second)) ++touched[base::Clean(name)];
  }
  bool shared = std::any_of(touched.begin(), touched.end(), [](const auto& t) { return t.second > 1; });
  std::vector<std::string> steps;
  if (shared) {
    steps = texts;
  } else if (!texts.empty()) {
    std::string all;
    for (const auto& text : texts) {
      all += text;
      if (!all.empty() && all.back() != '\n') all.push_back('\n');
    }
    steps.push_back(std::move(all));
  }

  std::vector<std::string> args = {"apply", "--cached"};
  if (journal.mode == ApplyMode::kReverse) args.emplace_back("--reverse");
  if (journal.mode == ApplyMode::kThreeWay) args.emplace_back("--3way");
  for (const auto& step : steps) {
    ORVO_ASSIGN_OR_RETURN(auto applied, git::RunForMessages(args, {}, index.env(), step));
    if (!applied.Success()) break;
    ORVO_ASSIGN_OR_RETURN(auto listed, git::RunForMessages({"ls-files", "-s", "-z"}, {}, index.env()));
    if (!listed.Success()) break;
    std::map<std::string, std::string> now;  // path -> object
    for (const std::string& entry : base::Split(listed.out, '\0')) {
      size_t tab = entry.find('\t');
      std::vector<std::string> fields = base::Split(std::string_view(entry).substr(0, tab), ' ');
      if (tab == std::string::npos || fields.size() != 3) continue;
      now[entry.substr(tab + 1)] = fields[1];
    }
    std::vector<std::string> wanted;
    for (const auto& [path, object] : now) {
      if (!contents.contains(object)) wanted.push_back(object);
    }
    ORVO_ASSIGN_OR_RETURN(auto more, contentsOf(wanted));
    for (const auto& target : journal.targets) {
      auto at = now.find(target.path);
      if (at == now.end()) {
        states[target.path].emplace_back(std::nullopt);
        continue;
      }
      if (auto known = contents.find(at->second); known != contents.end()) {
        states[target.path].emplace_back(known->second);
      } else if (auto fetched = more.find(at->second); fetched != more.end()) {
        states[target.path].emplace_back(fetched->second);
      }
    }
  }
  return states;
}

// How a target stands against what the run could have left.
enum class Standing { kAsFound, kRunLeft, kChangedSince };

Standing standing(const std::optional<std::string>& found, const States& afters, const base::Beneath& tree,
                  const std::string& path, std::string& why) {
  auto look = tree.Look(path);
  if (!look) {
    why = look.error().message();
    return Standing::kChangedSince;
  }
  if (!*look) return found ? Standing::kRunLeft : Standing::kAsFound;
  if (!S_ISREG((*look)->st_mode)) {
    why = S_ISDIR((*look)->st_mode) ? "it is a directory now" : "it is no regular file now";
    return Standing::kChangedSince;
  }
  size_t largest = found ? found->size() : 0;
  for (const auto& after : afters) largest = std::max(largest, after ? after->size() : 0);
  auto content = tree.ReadFile(path, largest);
  if (content) {
    if (found && *content == *found) return Standing::kAsFound;
    for (const auto& after : afters) {
      if (after && base::StartsWith(*after, *content)) return Standing::kRunLeft;
    }
  }
  why = "it changed after the interrupted run (it holds neither what that run found nor what it was writing)";
  return Standing::kChangedSince;
}

}  // namespace

std::string ApplyJournal::Path() { return dir::GetOrvoPath(".apply-journal"); }

Result<ApplyJournal> ApplyJournal::Begin(const std::vector<std::string>& patchFiles, ApplyMode mode) {
  Journal record;
  record.run = thisRun();
  record.mode = mode;
  std::vector<std::string> readable;
  std::vector<std::string> hashed;
  for (auto& path : targetsOf(patchFiles, readable)) {
    if (!mayTouch(path)) continue;  // git refuses those itself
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
    record.targets.push_back(std::move(target));
  }
  // The patches go into git's object store with the targets, in one run:
  // a repair works out from them what the run was writing.
  std::vector<std::string> args = {"hash-object", "-w", "--no-filters", "--"};
  args.insert(args.end(), hashed.begin(), hashed.end());
  args.insert(args.end(), readable.begin(), readable.end());
  if (args.size() > 4) {
    ORVO_ASSIGN_OR_RETURN(auto run, git::Run(args, dir::SrcDir(), git::Streams::kCapture));
    if (!run.Success())
      return Fail(Wrap(base::ExitError(run), "failed to record the targets of the patches"));
    std::vector<std::string> ids = idsIn(run.out);
    if (ids.size() != hashed.size() + readable.size()) {
      return Failf("failed to record the targets of the patches: git named {} of {}", ids.size(),
                   hashed.size() + readable.size());
    }
    size_t next = 0;
    for (auto& target : record.targets) {
      if (target.object.empty()) target.object = ids[next++];
    }
    record.patches.assign(ids.begin() + static_cast<long>(hashed.size()), ids.end());
  }
  ORVO_TRY_WRAP(base::WriteFileAtomically(Path(), journalText(record)), "failed to write the apply journal");
  ApplyJournal journal;
  journal.open_ = true;
  journal.signalled_ = base::ChildrenEndedBySignal();
  return journal;
}

void ApplyJournal::End() {
  if (!open_) return;
  open_ = false;
  // A git ended by a signal may have been cut off in the middle of a
  // write, as a kill leaves it: the next run repairs.
  if (base::ChildrenEndedBySignal() != signalled_) return;
  ::unlink(Path().c_str());
}

Status ApplyJournal::Check() {
  if (!base::LookAt(Path()).there) return Ok();
  ORVO_TRY(load());
  return Ok();
}

Status ApplyJournal::Discard() {
  if (::unlink(Path().c_str()) != 0 && errno != ENOENT) return Fail(base::PathError("remove", Path(), errno));
  return Ok();
}

Result<int> ApplyJournal::Repair() {
  if (!base::LookAt(Path()).there) return 0;
  ORVO_ASSIGN_OR_RETURN(Journal journal, load());
  auto repair = [&]() -> Result<int> {
    std::vector<std::string> ids = journal.patches;
    for (const auto& target : journal.targets) {
      if (target.object != "-") ids.push_back(target.object);
    }
    ORVO_ASSIGN_OR_RETURN(auto contents, contentsOf(ids));
    ORVO_ASSIGN_OR_RETURN(auto afters, afterStates(journal, contents));
    ORVO_ASSIGN_OR_RETURN(base::Beneath tree, base::Beneath::Open(dir::SrcDir()));
    int restored = 0;
    for (const auto& target : journal.targets) {
      std::optional<std::string> found;
      if (target.object != "-") {
        auto content = contents.find(target.object);
        if (content == contents.end()) {
          fmt::print("  ⚠️  Left {} as it is: git no longer holds its content from before the run ({})\n",
                     target.path, target.object);
          continue;
        }
        found = content->second;
      }
      std::string why;
      Standing now = standing(found, afters[target.path], tree, target.path, why);
      if (now == Standing::kAsFound) continue;
      if (now == Standing::kChangedSince) {
        fmt::print("  ⚠️  Left {} as it is: {}\n", target.path, why);
        continue;
      }
      ORVO_TRY(tree.RemoveFile(target.path));
      if (found) {
        // A target git removed and had not written again is created anew;
        // the bits are set as recorded either way.
        ORVO_TRY(tree.MakeDirectories(base::Dir(target.path)));
        ORVO_TRY(tree.WriteFileAtomically(target.path, *found, target.mode));
        ORVO_TRY(tree.SetMode(target.path, target.mode));
      }
      ++restored;
    }
    return restored;
  };
  auto restored = repair();
  if (!restored) return Fail(Wrap(std::move(restored).error(), "failed to repair an interrupted run"));
  if (::unlink(Path().c_str()) != 0 && errno != ENOENT) {
    return Fail(Wrap(base::PathError("remove", Path(), errno), "failed to repair an interrupted run"));
  }
  return restored;
}

std::string RepairedLine(int restored) {
  return fmt::format("  🔧 Repaired an interrupted run: {} files put back as they were\n", restored);
}

}  // namespace orvo::patch
