/*
 * Keeps a small text record for each build directory and compares it with the next build to say
 * why a clean start is advisable. CurrentFacts gathers what a build would run on, and
 * CleanBuildReasons holds that against the record. RecordBuildStart then stores the new facts with
 * state "started", and RecordBuildEnd replaces that state with the outcome. The order matters:
 * once RecordBuildStart has run, the previous build's version and state are gone, so the reasons
 * must be asked for first.
 */
#include "clean/advice.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "version/chromium_version.h"

namespace orvo::clean {

namespace {

struct Record {
  std::string directory;  // the build directory's inode when recorded
  std::string chromium;
  std::string runner;  // what ran last: "siso", "ninja" or ""
  std::string state;   // "started", "finished", "failed", "interrupted"
};

// Kept beside src/, not in the build directory: a build that changes
// nothing leaves every time under src/ as it was.
std::string recordPath(const std::string& outDir) {
  return base::JoinPath(dir::ProjectRoot(), std::string_view(".orvo-builds"), base::Base(outDir));
}

// Device and inode help tell a directory from a later one of the same name. A missing path, a link
// or a plain file gives "".
std::string inodeOf(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return fmt::format("{}:{}", st.st_dev, st.st_ino);
}

// A missing or unreadable file gives an empty Record, which CleanBuildReasons recognises by its
// empty state. Each line is split at its first blank, so a value may itself hold blanks; unknown
// keys are skipped.
Record readRecord(const std::string& outDir) {
  Record record;
  auto text = base::ReadRegularFile(recordPath(outDir), size_t{1} << 16);
  if (!text) return record;
  for (std::string_view line : base::SplitLines(*text)) {
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    std::string_view key = line.substr(0, blank), value = line.substr(blank + 1);
    if (key == "directory") record.directory = value;
    if (key == "chromium") record.chromium = value;
    if (key == "runner") record.runner = value;
    if (key == "state") record.state = value;
  }
  return record;
}

Status writeRecord(const std::string& outDir, const Record& record) {
  ORVO_TRY(base::MkdirAll(base::Dir(recordPath(outDir))));
  return base::WriteFileAtomically(
      recordPath(outDir), fmt::format("directory {}\nchromium {}\nrunner {}\nstate {}\n", record.directory,
                                      record.chromium, record.runner, record.state));
}

// "120.0.6099.1" gives "120"; without a dot find() returns npos and the whole string is kept.
std::string major(const std::string& version) { return version.substr(0, version.find('.')); }

std::string runnerName(const std::string& runner) { return runner == "siso" ? "Siso" : "Ninja"; }

// Nanoseconds since the epoch, the scale startedNs must use too. A missing file gives -1, which
// lies before such a start time and so does not count as written by the build.
long long modifiedNs(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

BuildFacts CurrentFacts(const config::GNArgMap& gnArgs) {
  BuildFacts facts;
  if (auto version = version::GetCurrentChromiumVersion()) facts.chromium = *version;
  auto siso = gnArgs.find("use_siso");
  if (siso != gnArgs.end() && siso->second.kind == config::GNValue::Kind::kBool) {
    facts.runner = siso->second.boolean ? "siso" : "ninja";
  }
  return facts;
}

std::vector<std::string> CleanBuildReasons(const std::string& outDir, const BuildFacts& facts) {
  std::vector<std::string> reasons;
  Record last = readRecord(outDir);
  // A directory made anew since (cleaned, removed by hand) starts clean.
  if (last.state.empty() || last.directory != inodeOf(outDir)) return reasons;
  if (!last.chromium.empty() && !facts.chromium.empty() && major(last.chromium) != major(facts.chromium)) {
    reasons.push_back(
        fmt::format("Chromium {} since the last build here, which was on {}", facts.chromium, last.chromium));
  }
  // A record still at "started" means no outcome was stored after it, as when the process was
  // killed.
  if (last.state == "started" || last.state == "interrupted") {
    reasons.emplace_back("the last build here was interrupted");
  }
  if (!last.runner.empty() && !facts.runner.empty() && last.runner != facts.runner) {
    reasons.push_back(
        fmt::format("the build switches from {} to {}", runnerName(last.runner), runnerName(facts.runner)));
  }
  return reasons;
}

Status RecordBuildStart(const std::string& outDir, const BuildFacts& facts) {
  Record record = readRecord(outDir);
  // A record of an earlier directory with this name is dropped, so that its runner is not carried
  // over.
  if (record.directory != inodeOf(outDir)) record = Record{};
  record.directory = inodeOf(outDir);
  record.chromium = facts.chromium;
  // When the facts name no runner, the one recorded last stays until RecordBuildEnd looks at the
  // state files.
  if (!facts.runner.empty()) record.runner = facts.runner;
  record.state = "started";
  return writeRecord(outDir, record);
}

Status RecordBuildEnd(const std::string& outDir, BuildEnd end, long long startedNs) {
  Record record = readRecord(outDir);
  // The runner that ran is the one whose state files changed.
  long long ninja = modifiedNs(base::JoinPath(outDir, std::string_view(".ninja_log")));
  long long siso = std::max(modifiedNs(base::JoinPath(outDir, std::string_view(".siso_deps"))),
                            modifiedNs(base::JoinPath(outDir, std::string_view(".siso_fs_state"))));
  // A tie goes to Siso. With startedNs 100, ninja 90 and siso 120 give "siso", and ninja 130 with
  // siso 120 gives "ninja"; when both are below 100 the recorded runner stays.
  if (siso >= startedNs && siso >= ninja) {
    record.runner = "siso";
  } else if (ninja >= startedNs) {
    record.runner = "ninja";
  }
  record.state = end == BuildEnd::kFinished ? "finished"
                 : end == BuildEnd::kFailed ? "failed"
                                            : "interrupted";
  return writeRecord(outDir, record);
}

}  // namespace orvo::clean
