#include "patch/refresh.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/progress.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "git/git.h"
#include "patch/authoring.h"
#include "patch/checks.h"
#include "patch/engine.h"
#include "patch/header.h"
#include "patch/journal.h"
#include "patch/judgement.h"
#include "platform/platform.h"
#include "version/chromium_version.h"

namespace orvo::patch {

namespace {

// One conflicted target the user is resolving.
struct Pending {
  std::string patch;     // patch file, relative to src
  std::string target;    // relative to src
  std::string saved;     // blob id of the target as it was before the merge
  bool rejects = false;  // hunks were left in <target>.rej
  // git may be merging: recorded before it starts, so that a run killed
  // before the merge ended is finished by --continue (merged again when
  // the target is back as it was) rather than taken for a conflict.
  bool merging = false;
};

// The first line git wrote to stderr, or the exit status.
std::string gitReason(const base::ProcessResult& result) {
  for (const std::string& line : base::Split(result.err, '\n')) {
    std::string_view text = base::TrimSpace(line);
    if (!text.empty()) return std::string(text);
  }
  return base::ExitError(result).message();
}

// The pre-image blob ids a patch names ("index <old>..<new>"), leaving out
// those of files it creates.
std::vector<std::string> preImages(std::string_view text) { return ReadPatchHeader(text).preImages; }

// Which pre-images git holds. All the outdated patches' are asked in one
// `git cat-file --batch-check` run; one that comes up later (a target an
// earlier patch of the run changed, judged again) is asked on its own.
class PreImages {
 public:
  Status AskAll(const std::vector<std::string>& ids) {
    if (ids.empty()) return Ok();
    std::string list;
    for (const std::string& id : ids) list += id + "\n";
    auto answer = git::RunForMessages({"cat-file", "--batch-check"}, {}, {}, list);
    if (!answer) return Fail(std::move(answer).error());
    if (!answer->Success()) return Fail(Wrap(base::ExitError(*answer), "failed to look for pre-images"));
    // One answer line for each id, in order: "<id> missing" (or
    // "ambiguous") for one git cannot name, "<object> <type> <size>" else.
    std::vector<std::string_view> lines = base::SplitLines(answer->out);
    for (size_t i = 0; i < ids.size() && i < lines.size(); ++i) {
      held_[ids[i]] = !base::EndsWith(lines[i], " missing") && !base::EndsWith(lines[i], " ambiguous");
    }
    return Ok();
  }

  // The first pre-image of `text` git does not hold, or "" when it holds
  // them all.
  Result<std::string> FirstMissing(std::string_view text) {
    for (const std::string& id : preImages(text)) {
      auto known = held_.find(id);
      if (known == held_.end()) {
        ORVO_ASSIGN_OR_RETURN(auto found, git::RunForMessages({"cat-file", "-e", id}));
        known = held_.emplace(id, found.Success()).first;
      }
      if (!known->second) return id;
    }
    return std::string();
  }

 private:
  std::map<std::string, bool> held_;
};

// An index of the refresh's own that the three-way merges may write: the
// user's index stays as it was, so that the merged target reads as a
// change of the working tree, as `patch create` expects. It holds only the
// entries of the targets the refresh may merge (git's entries for them,
// copied in one run), so that each merge reads a few entries rather than
// the whole tree's. It lies beside git's own index, as a temporary file of
// the tool's pattern.
class ScratchIndex {
 public:
  // The targets to hold; set before the first Get.
  void Hold(std::vector<std::string> targets) { targets_ = std::move(targets); }

  Result<std::string> Get() {
    if (file_) return file_->path();
    ORVO_ASSIGN_OR_RETURN(auto where, git::RunForMessages({"rev-parse", "--git-path", "index"}));
    if (!where.Success()) return Fail(Wrap(base::ExitError(where), "failed to find git's index"));
    std::string index(base::TrimSpace(where.out));
    if (!base::IsAbs(index)) index = base::JoinPath(dir::SrcDir(), index);
    auto file = std::make_unique<base::TemporaryFile>(base::Dir(index), "index");
    if (file->fd() < 0) return Fail(base::PathError("create", file->path(), file->error()));
    if (int err = file->Close(); err != 0) return Fail(base::PathError("close", file->path(), err));
    // git takes an empty file for no index at all; the entries go in next.
    ::unlink(file->path().c_str());
    std::string entries;
    if (!targets_.empty()) {
      std::vector<std::string> args = {"--literal-pathspecs", "ls-files", "--stage", "-z", "--"};
      args.insert(args.end(), targets_.begin(), targets_.end());
      ORVO_ASSIGN_OR_RETURN(auto listed, git::RunForMessages(args));
      if (!listed.Success()) return Fail(Wrap(base::ExitError(listed), "failed to read git's index"));
      entries = std::move(listed.out);
    }
    ORVO_ASSIGN_OR_RETURN(auto filled, git::RunForMessages({"update-index", "-z", "--index-info"}, {},
                                                           {"GIT_INDEX_FILE=" + file->path()}, entries));
    if (!filled.Success()) return Fail(Wrap(base::ExitError(filled), "failed to write the refresh's index"));
    // The copied entries carry no file times: git would take every target
    // for changed. A refresh looks at their content once and notes the
    // times; a target that does differ stays so, which is no failure here.
    ORVO_TRY(
        git::RunForMessages({"update-index", "-q", "--refresh"}, {}, {"GIT_INDEX_FILE=" + file->path()}));
    file_ = std::move(file);
    // The copy's notes of file times are brought up to date first: a
    // target written anew since git last looked (put back by a repair or
    // an abort) reads as changed to them, and git refuses to merge into
    // it. Files that differ in content only say so (exit status 1).
    ORVO_TRY(
        git::RunForMessages({"update-index", "-q", "--refresh"}, {}, {"GIT_INDEX_FILE=" + file_->path()}));
    return file_->path();
  }

 private:
  std::vector<std::string> targets_;
  std::unique_ptr<base::TemporaryFile> file_;
};

// --- the state of an unfinished refresh ------------------------------------

// A few lines a conflict; anything larger is no state of ours.
constexpr size_t kMaxStateBytes = size_t{16} << 20;

// What a refresh run was asked to do: kept while git merges, so that
// --continue can go on with the rest of a run that was stopped.
struct Asked {
  std::vector<std::string> named;  // full paths of the patch files named; none: the catalogue
  bool rejects = false;
};

Result<std::vector<Pending>> loadState(Asked* asked = nullptr) {
  ORVO_ASSIGN_OR_RETURN(std::string text, base::ReadRegularFile(RefreshStatePath(), kMaxStateBytes));
  try {
    auto doc = nlohmann::json::parse(text);
    if (asked != nullptr) {
      asked->named = doc.value("named", std::vector<std::string>{});
      asked->rejects = doc.value("reject", false);
    }
    std::vector<Pending> pending;
    for (const auto& item : doc.at("conflicts")) {
      Pending p;
      p.patch = item.at("patch").get<std::string>();
      p.target = item.at("target").get<std::string>();
      p.saved = item.at("saved").get<std::string>();
      p.rejects = item.value("rejects", false);
      p.merging = item.value("merging", false);
      pending.push_back(std::move(p));
    }
    return pending;
  } catch (const nlohmann::json::exception& e) {
    return Failf("failed to read {}: {}", RefreshStatePath(), e.what());
  }
}

Status saveState(const std::vector<Pending>& pending, const Asked& asked = {}) {
  if (pending.empty()) {
    if (::unlink(RefreshStatePath().c_str()) != 0 && errno != ENOENT) {
      return Fail(base::PathError("remove", RefreshStatePath(), errno));
    }
    return Ok();
  }
  nlohmann::json doc;
  doc["version"] = 1;
  doc["conflicts"] = nlohmann::json::array();
  bool merging = false;
  for (const Pending& p : pending) {
    nlohmann::json item = {
        {"patch", p.patch}, {"target", p.target}, {"saved", p.saved}, {"rejects", p.rejects}};
    if (p.merging) item["merging"] = merging = true;
    doc["conflicts"].push_back(std::move(item));
  }
  if (merging && !asked.named.empty()) doc["named"] = asked.named;
  if (merging && asked.rejects) doc["reject"] = true;
  return base::WriteFileAtomically(RefreshStatePath(), doc.dump(2) + "\n", 0644);
}

// git's merge of the patch `patchPath` into its target, journaled: three
// ways through `index`, or with `rejects` what applies goes in and the
// rest waits in <target>.rej. A run killed while git rewrites the target
// leaves the journal for the next run to put the target back.
Result<base::ProcessResult> mergePatch(const std::string& patchPath, bool rejects, ScratchIndex& index) {
  if (rejects) {
    ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin({patchPath}));
    auto applied = git::RunForMessages({"apply", "--reject", "--", patchPath});
    journal.End();
    return applied;
  }
  ORVO_ASSIGN_OR_RETURN(std::string scratch, index.Get());
  ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin({patchPath}, ApplyMode::kThreeWay));
  auto merged = git::RunForMessages({"apply", "--3way", "--", patchPath}, {}, {"GIT_INDEX_FILE=" + scratch});
  journal.End();
  return merged;
}

// Whether the file at `target` (relative to src) holds the blob `id`
// byte for byte; a missing file holds none.
Result<bool> holds(const std::string& target, const std::string& id) {
  if (!dir::PathExists(dir::GetSrcPath(target))) return id.empty();
  ORVO_ASSIGN_OR_RETURN(auto hashed, git::RunForMessages({"hash-object", "--no-filters", "--", target}));
  if (!hashed.Success()) return Fail(Wrapf(base::ExitError(hashed), "failed to read {}", target));
  return base::TrimSpace(hashed.out) == id;
}

// The markers say which side is upstream's (at the checkout's version)
// and which the patch's (`patchName`). A target that cannot be rewritten
// keeps git's own labels: the conflict reads the same either way.
void labelConflicts(const std::string& target, const std::string& patchName, const std::string& content) {
  auto version = version::GetCurrentChromiumVersion();
  std::string upstream = version ? "upstream " + *version : std::string("upstream");
  std::string labelled = LabelConflictMarkers(content, upstream, patchName);
  if (labelled == content) return;
  if (auto written = base::WriteFileAtomically(dir::GetSrcPath(target), labelled); !written) {
    fmt::print("    ⚠️  Could not label the conflict markers in {}: {}\n", target, written.error().message());
  }
}

// --- one patch -------------------------------------------------------------

struct Tally {
  int refreshed = 0, conflicts = 0, noBase = 0, refused = 0, failed = 0, fine = 0;
  int needAttention() const { return conflicts + noBase + refused + failed; }
};

class Refresher {
 public:
  Refresher(const config::Config& cfg, const RefreshOptions& options)
      : cfg_(cfg), options_(options), oneByOne_(cfg) {}

  // Judges every patch before anything changes: batched git runs answer
  // for the whole list at once.
  Status JudgeAll(const std::vector<Info>& records) {
    std::unique_ptr<Checker> batched = CheckerFor(kCommandEngine, cfg_);
    batched->Plan(records);
    batched->Warm();
    std::vector<std::string> ids;
    std::set<std::string> targets;
    for (const Info& p : records) {
      if (!p.File.empty()) targets.insert(p.File);
    }
    index_.Hold({targets.begin(), targets.end()});
    for (const Info& p : records) {
      ORVO_ASSIGN_OR_RETURN(RefreshOutcome outcome, judge(p, *batched));
      verdicts_.push_back({outcome, failure_});
      if (outcome == RefreshOutcome::kOutdated) {
        for (std::string& id : preImages(text_)) ids.push_back(std::move(id));
      }
    }
    ORVO_TRY(preImages_.AskAll(ids));
    return keepTargets(records);
  }

  // Refreshes the i-th judged patch when it is outdated. `named`: the user
  // asked for this patch, so a patch that needs nothing says so.
  Status Run(const Info& p, size_t i, bool named) {
    current_ = &p;
    RefreshOutcome outcome = verdicts_[i].outcome;
    failure_ = verdicts_[i].failure;
    if (touched_.contains(p.File)) {
      // An earlier patch of this run changed the target: judge it afresh.
      ORVO_ASSIGN_OR_RETURN(outcome, judge(p, oneByOne_));
    } else if (outcome == RefreshOutcome::kOutdated) {
      ORVO_TRY(readPatch(p));
    }
    const bool notOutdated = outcome == RefreshOutcome::kApplied || outcome == RefreshOutcome::kApplicable ||
                             outcome == RefreshOutcome::kTargetModified ||
                             outcome == RefreshOutcome::kTargetMissing;
    // Walking the catalogue, only outdated patches are this command's
    // business; the status report shows the rest.
    if (!named && notOutdated) return Ok();
    fmt::print("  🩹 {}\n", p.File.empty() ? p.Patch : p.File);
    switch (outcome) {
      case RefreshOutcome::kApplied:
        fmt::print("    Patch already applied\n");
        count(RefreshOutcome::kApplied);
        return Ok();
      case RefreshOutcome::kApplicable:
        fmt::print("    Patch applies as it is; `orvo apply` brings it in\n");
        count(RefreshOutcome::kApplicable);
        return Ok();
      case RefreshOutcome::kTargetModified:
        fmt::print(
            "    ❌ Target modified: {} carries changes of its own; commit, stash or revert them "
            "first\n",
            p.File);
        count(RefreshOutcome::kTargetModified);
        return Ok();
      case RefreshOutcome::kTargetMissing:
        fmt::print(
            "    ❌ Target does not exist: {}; delete the patch or move its change to where that "
            "code went\n",
            p.File);
        count(RefreshOutcome::kTargetMissing);
        return Ok();
      case RefreshOutcome::kFailed:
        fmt::print("    ❌ Cannot refresh {}: {}\n", ShownPatchPath(PatchPath(cfg_, p)), failure_);
        count(RefreshOutcome::kFailed);
        return Ok();
      default: return refresh(p);
    }
  }

  const Tally& tally() const { return tally_; }
  std::vector<RefreshResult>& results() { return results_; }
  std::vector<Pending>& pending() { return pending_; }
  void Ask(std::vector<std::string> named) { asked_ = {std::move(named), options_.rejects}; }

 private:
  struct Verdict {
    RefreshOutcome outcome;
    std::string failure;
  };

  // Keeps the outdated targets' bytes in git's object store, in one run:
  // what --abort puts back for those no earlier merge of the run touches.
  Status keepTargets(const std::vector<Info>& records) {
    if (options_.dryRun) return Ok();
    std::vector<std::string> targets;
    for (size_t i = 0; i < records.size(); ++i) {
      if (verdicts_[i].outcome == RefreshOutcome::kOutdated && dir::PathExists(records[i].TargetPath())) {
        targets.push_back(records[i].File);
      }
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    if (targets.empty()) return Ok();
    ORVO_ASSIGN_OR_RETURN(auto hashed,
                          git::RunForMessages({"hash-object", "-w", "--no-filters", "--stdin-paths"}, {}, {},
                                              base::JoinStrings(targets, "\n") + "\n"));
    // Each is then kept on its own, as before.
    if (!hashed.Success()) return Ok();
    std::vector<std::string> ids = base::Split(base::TrimSpace(hashed.out), '\n');
    if (ids.size() != targets.size()) return Ok();
    for (size_t i = 0; i < targets.size(); ++i) kept_[targets[i]] = ids[i];
    return Ok();
  }

  // Counts what became of the current patch and keeps it for the caller.
  void count(RefreshOutcome outcome) {
    switch (outcome) {
      case RefreshOutcome::kApplied:
      case RefreshOutcome::kApplicable: ++tally_.fine; break;
      case RefreshOutcome::kRefreshed: ++tally_.refreshed; break;
      case RefreshOutcome::kConflict: ++tally_.conflicts; break;
      case RefreshOutcome::kNoBase: ++tally_.noBase; break;
      case RefreshOutcome::kTargetModified:
      case RefreshOutcome::kTargetMissing: ++tally_.refused; break;
      case RefreshOutcome::kOutdated:
      case RefreshOutcome::kFailed: ++tally_.failed; break;
    }
    results_.push_back({*current_, outcome});
  }

  Status readPatch(const Info& p) {
    ORVO_ASSIGN_OR_RETURN(text_, base::ReadRegularFile(PatchPath(cfg_, p), kMaxPatchFileBytes));
    return Ok();
  }

  Result<RefreshOutcome> judge(const Info& p, Checker& checker) {
    failure_.clear();
    if (auto read = readPatch(p); !read) {
      failure_ = read.error().message();
      return RefreshOutcome::kFailed;
    }
    if (p.File.empty()) {
      failure_ = "the patch names no single target file";
      return RefreshOutcome::kFailed;
    }
    ORVO_ASSIGN_OR_RETURN(patch::Verdict verdict, Judge(cfg_, p, checker));
    switch (verdict.state) {
      case PatchState::kApplied: return RefreshOutcome::kApplied;
      case PatchState::kNotApplied: return RefreshOutcome::kApplicable;
      case PatchState::kOutdated: return RefreshOutcome::kOutdated;
      case PatchState::kTargetModified: return RefreshOutcome::kTargetModified;
      case PatchState::kTargetMissing: return RefreshOutcome::kTargetMissing;
      case PatchState::kUnusable:
        failure_ = "the patch file " + verdict.refusal;
        return RefreshOutcome::kFailed;
    }
    return RefreshOutcome::kFailed;
  }

  Status refresh(const Info& p) {
    std::string patchPath = PatchPath(cfg_, p);
    ORVO_ASSIGN_OR_RETURN(std::string missing, preImages_.FirstMissing(text_));
    if (!missing.empty() && !(options_.rejects && !options_.dryRun)) {
      fmt::print(
          "    ❌ No base: git lacks the blob {} this patch was made on; fetch the Chromium "
          "version it was made for, or run `orvo patch refresh --reject` to leave the hunks that "
          "do not apply in {}.rej\n",
          missing, p.File);
      count(RefreshOutcome::kNoBase);
      return Ok();
    }
    ORVO_ASSIGN_OR_RETURN(std::string index, index_.Get());
    std::vector<std::string> env = {"GIT_INDEX_FILE=" + index};

    if (options_.dryRun) {
      ORVO_ASSIGN_OR_RETURN(auto merged,
                            git::RunForMessages({"apply", "--3way", "--cached", "--", patchPath}, {}, env));
      if (merged.Success()) {
        fmt::print("    Would merge cleanly\n");
        count(RefreshOutcome::kRefreshed);
      } else {
        fmt::print("    Would conflict\n");
        count(RefreshOutcome::kConflict);
      }
      return Ok();
    }

    // Kept so that --abort can put the target back byte for byte.
    std::string saved;
    if (auto kept = kept_.find(p.File); kept != kept_.end() && !touched_.contains(p.File)) {
      saved = kept->second;
    } else if (dir::PathExists(p.TargetPath())) {
      ORVO_ASSIGN_OR_RETURN(auto hashed,
                            git::RunForMessages({"hash-object", "-w", "--no-filters", "--", p.File}));
      if (!hashed.Success()) {
        fmt::print("    ❌ Cannot refresh {}: {}\n", ShownPatchPath(patchPath), gitReason(hashed));
        count(RefreshOutcome::kFailed);
        return Ok();
      }
      saved = std::string(base::TrimSpace(hashed.out));
    }

    // The merge is recorded as waiting before git touches the target: a run
    // killed from here on leaves what --continue finishes (a merge done,
    // its patch not yet written) or --abort puts back byte for byte.
    pending_.push_back({ShownPatchPath(patchPath), p.File, saved, !missing.empty(), true});
    ORVO_TRY_WRAP(saveState(pending_, asked_), "failed to record the refresh");

    ORVO_ASSIGN_OR_RETURN(auto merged, mergePatch(patchPath, !missing.empty(), index_));
    touched_.insert(p.File);
    pending_.back().merging = false;
    if (merged.Success()) return rewrite(p, patchPath);
    if (!missing.empty()) {
      // --reject: what applies went in, the rest waits beside the target.
      fmt::print(
          "    ⚠️  Rejected hunks: apply those in {}.rej by hand and delete that file, then run "
          "`orvo patch refresh --continue` (or `--abort`)\n",
          p.File);
      count(RefreshOutcome::kConflict);
      return Ok();
    }
    auto content = base::ReadWholeFile(p.TargetPath());
    if (content && HasConflictMarkers(*content)) {
      labelConflicts(p.File, p.Patch, *content);
      fmt::print(
          "    ⚠️  Conflict: resolve the markers in {}, then run `orvo patch refresh --continue` "
          "(or `--abort`)\n",
          p.File);
      count(RefreshOutcome::kConflict);
      return Ok();
    }
    // git changed nothing: nothing waits.
    ORVO_TRY(settled());
    fmt::print("    ❌ Cannot refresh {}: {}\n", ShownPatchPath(patchPath), gitReason(merged));
    count(RefreshOutcome::kFailed);
    return Ok();
  }

  // The merge recorded last waits no more.
  Status settled() {
    pending_.pop_back();
    ORVO_TRY_WRAP(saveState(pending_, asked_), "failed to record the refresh");
    return Ok();
  }

  Status rewrite(const Info& p, const std::string& patchPath) {
    // The new difference is read against the refresh's index too, which
    // holds the target's entry as the merge left it: git then reads a few
    // entries, not the whole tree's.
    ORVO_ASSIGN_OR_RETURN(std::string index, index_.Get());
    Status written = Ok();
    {
      git::IndexOverride scoped(index);
      written = GeneratePatch(p.File, patchPath);
    }
    if (!written) {
      ORVO_TRY(settled());
      fmt::print("    ❌ Merged, but rewriting {} failed: {}\n", ShownPatchPath(patchPath),
                 written.error().message());
      count(RefreshOutcome::kFailed);
      return Ok();
    }
    ORVO_TRY(settled());
    fmt::print("    ✅ Merged cleanly; rewrote {}\n", ShownPatchPath(patchPath));
    count(RefreshOutcome::kRefreshed);
    return Ok();
  }

  const config::Config& cfg_;
  RefreshOptions options_;
  Asked asked_;
  GitChecker oneByOne_;
  PreImages preImages_;
  std::vector<Verdict> verdicts_;
  std::set<std::string> touched_;            // targets this run changed
  std::map<std::string, std::string> kept_;  // target -> blob of its bytes before the run
  std::vector<RefreshResult> results_;
  const Info* current_ = nullptr;
  ScratchIndex index_;
  Tally tally_;
  std::vector<Pending> pending_;
  std::string text_;     // the patch being judged
  std::string failure_;  // why it cannot be refreshed (kFailed)
};

// A run killed while git rewrote the tree is put right before this one
// changes anything; its journal is never written over.
Status repairInterruptedRun() {
  ORVO_ASSIGN_OR_RETURN(int restored, ApplyJournal::Repair());
  if (restored > 0) fmt::print("{}", RepairedLine(restored));
  return Ok();
}

std::string plural(int n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

std::string_view OutcomeName(RefreshOutcome outcome, bool dryRun) {
  switch (outcome) {
    case RefreshOutcome::kApplied: return "applied";
    case RefreshOutcome::kApplicable: return "applicable";
    case RefreshOutcome::kOutdated: return "outdated";
    case RefreshOutcome::kRefreshed: return dryRun ? "would_merge" : "refreshed";
    case RefreshOutcome::kConflict: return dryRun ? "would_conflict" : "conflict";
    case RefreshOutcome::kNoBase: return "no_base";
    case RefreshOutcome::kTargetModified: return "target_modified";
    case RefreshOutcome::kTargetMissing: return "target_missing";
    case RefreshOutcome::kFailed: return "failed";
  }
  return "failed";
}

std::string RefreshStatePath() { return dir::GetOrvoPath(".refresh-state.json"); }

bool RefreshUnfinished() { return base::LookAt(RefreshStatePath()).there; }

void WarnIfRefreshUnfinished() {
  if (!RefreshUnfinished()) return;
  std::fflush(stdout);
  fmt::print(stderr,
             "⚠️  A patch refresh is unfinished: resolve its conflicts, then run `orvo patch "
             "refresh --continue` (or `--abort`)\n");
}

bool HasConflictMarkers(std::string_view text) {
  for (const std::string& line : base::Split(text, '\n')) {
    if (base::StartsWith(line, "<<<<<<< ") || base::StartsWith(line, ">>>>>>> ") || line == "=======" ||
        line == "<<<<<<<" || line == ">>>>>>>") {
      return true;
    }
  }
  return false;
}

std::string LabelConflictMarkers(std::string_view text, std::string_view upstream,
                                 std::string_view patchName) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
    std::string_view cr;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      cr = "\r";
    }
    if (line == "<<<<<<< ours") {
      out.append("<<<<<<< ").append(upstream).append(cr);
    } else if (line == ">>>>>>> theirs") {
      out.append(">>>>>>> ").append(patchName).append(cr);
    } else {
      out.append(line).append(cr);
    }
    if (end != std::string_view::npos) out.push_back('\n');
    pos = next;
  }
  return out;
}

Status RefreshPatches(const config::Config& cfg, const types::OS& platform,
                      const std::vector<std::string>& named, const RefreshOptions& options,
                      std::vector<RefreshResult>* results) {
  if (RefreshUnfinished()) {
    return Failf(
        "a patch refresh is unfinished: run `orvo patch refresh --continue` or `orvo patch "
        "refresh --abort` first");
  }
  std::vector<Info> records;
  for (const std::string& typed : named) {
    ORVO_ASSIGN_OR_RETURN(Info record, NamedPatch(typed));
    records.push_back(std::move(record));
  }
  if (named.empty()) {
    for (Info& p : GetApplicablePatches(cfg)) {
      if (AppliesTo(p, platform)) records.push_back(std::move(p));
    }
  }

  if (options.dryRun) {
    fmt::print("🔍 Dry run - checking which patches would refresh...\n");
  } else {
    fmt::print("🔄 Refreshing outdated patches...\n");
    ORVO_TRY(repairInterruptedRun());
  }
  Refresher refresher(cfg, options);
  // The named patches by their full paths: --continue may run elsewhere.
  std::vector<std::string> asked;
  if (!named.empty()) {
    for (const Info& p : records) asked.push_back(PatchPath(cfg, p));
  }
  refresher.Ask(std::move(asked));
  ORVO_TRY(refresher.JudgeAll(records));
  base::Progress progress(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    progress.Step();
    ORVO_TRY(refresher.Run(records[i], i, !named.empty()));
  }
  ORVO_TRY(saveState(refresher.pending()));
  if (results != nullptr) *results = std::move(refresher.results());

  const Tally& t = refresher.tally();
  if (named.empty() && t.refreshed + t.needAttention() == 0) {
    fmt::print("✅ No outdated patches\n");
    return Ok();
  }
  if (options.dryRun) {
    fmt::print(
        "📋 {} would merge cleanly, {} would conflict, {} without base, {} refused, {} "
        "failed, {} already fine\n",
        t.refreshed, t.conflicts, t.noBase, t.refused, t.failed, t.fine);
  } else {
    fmt::print("📋 {} refreshed, {}, {} without base, {} refused, {} failed, {} already fine\n", t.refreshed,
               plural(t.conflicts, "conflict", "conflicts"), t.noBase, t.refused, t.failed, t.fine);
  }
  if (t.needAttention() > 0) {
    return Failf("{} attention", plural(t.needAttention(), "patch needs", "patches need"));
  }
  return Ok();
}

Status ContinueRefresh(const config::Config& cfg) {
  if (!RefreshUnfinished()) return Failf("no patch refresh is unfinished");
  ORVO_TRY(repairInterruptedRun());
  Asked asked;
  ORVO_ASSIGN_OR_RETURN(std::vector<Pending> pending, loadState(&asked));
  // A run stopped in a merge never got to the patches after it.
  const bool stopped =
      std::any_of(pending.begin(), pending.end(), [](const Pending& p) { return p.merging; });
  std::vector<Pending> waiting;
  std::vector<std::string> unresolved;
  std::vector<std::string> failed;
  // The merges to redo read git's entries of their targets.
  ScratchIndex index;
  std::vector<std::string> merging;
  for (const Pending& p : pending) {
    if (p.merging) merging.push_back(p.target);
  }
  index.Hold(std::move(merging));
  for (auto at = pending.begin(); at != pending.end(); ++at) {
    Pending& p = *at;
    std::string target = dir::GetSrcPath(p.target);
    if (p.merging) {
      // The refresh was stopped while git merged this patch: merged again
      // when the target is back as it was (the repair above put back what
      // git had begun), labelled as the refresh labels a conflict.
      ORVO_ASSIGN_OR_RETURN(bool asSaved, holds(p.target, p.saved));
      if (asSaved) {
        std::string patchPath = dir::GetSrcPath(p.patch);
        ORVO_ASSIGN_OR_RETURN(auto merged, mergePatch(patchPath, p.rejects, index));
        auto now = base::ReadWholeFile(target);
        if (!merged.Success() && !p.rejects && !(now && HasConflictMarkers(*now))) {
          // git changed nothing: nothing waits for this patch.
          fmt::print("❌ Cannot refresh {}: {}\n", p.patch, gitReason(merged));
          failed.push_back(p.patch);
          continue;
        }
      }
      if (auto content = base::ReadWholeFile(target); content && HasConflictMarkers(*content)) {
        labelConflicts(p.target, base::Base(p.patch), *content);
      }
      p.merging = false;
    }
    auto content = base::ReadWholeFile(target);
    bool open =
        !content || HasConflictMarkers(*content) || (p.rejects && base::LookAt(target + ".rej").there);
    if (open) {
      waiting.push_back(p);
      unresolved.push_back(p.target);
      continue;
    }
    ORVO_ASSIGN_OR_RETURN(bool changed, git::HasModifications(p.target));
    if (!changed) {
      // A resolution that was staged leaves no difference to write down.
      waiting.push_back(p);
      unresolved.push_back(p.target + " (no unstaged change left)");
      continue;
    }
    if (auto written = GeneratePatch(p.target, dir::GetSrcPath(p.patch)); !written) {
      // This one and those after it still wait.
      waiting.insert(waiting.end(), at, pending.end());
      ORVO_TRY(saveState(waiting, asked));
      return Fail(Wrapf(std::move(written).error(), "failed to rewrite {}", p.patch));
    }
    fmt::print("✅ Rewrote {} from {}\n", p.patch, p.target);
  }
  if (stopped) {
    // The rest of the stopped run, as it would have gone: what it merged
    // reads as applied now, and the targets that wait as changed, so only
    // the patches it did not reach are merged.
    std::vector<Info> records;
    for (const std::string& typed : asked.named) {
      ORVO_ASSIGN_OR_RETURN(Info record, NamedPatch(typed));
      records.push_back(std::move(record));
    }
    if (asked.named.empty()) {
      ORVO_ASSIGN_OR_WRAP(types::OS os, platform::GetTargetOS(), "failed to determine target OS");
      for (Info& p : GetApplicablePatches(cfg)) {
        if (AppliesTo(p, os)) records.push_back(std::move(p));
      }
    }
    RefreshOptions options;
    options.rejects = asked.rejects;
    Refresher rest(cfg, options);
    rest.Ask(asked.named);
    rest.pending() = waiting;
    ORVO_TRY(rest.JudgeAll(records));
    for (size_t i = 0; i < records.size(); ++i) ORVO_TRY(rest.Run(records[i], i, false));
    for (size_t i = waiting.size(); i < rest.pending().size(); ++i)
      unresolved.push_back(rest.pending()[i].target);
    waiting = std::move(rest.pending());
    const Tally& t = rest.tally();
    if (t.noBase + t.failed > 0) {
      failed.push_back(plural(t.noBase + t.failed, "more patch", "more patches"));
    }
  }
  ORVO_TRY(saveState(waiting));
  if (!unresolved.empty()) {
    return Failf("conflicts remain in: {}", base::JoinStrings(unresolved, ", "));
  }
  if (!failed.empty()) return Failf("{} could not be merged (listed above)", base::JoinStrings(failed, ", "));
  fmt::print("🎉 Refresh completed\n");
  return Ok();
}

Status AbortRefresh(const config::Config& /*cfg*/) {
  if (!RefreshUnfinished()) return Failf("no patch refresh is unfinished");
  ORVO_TRY(repairInterruptedRun());
  ORVO_ASSIGN_OR_RETURN(std::vector<Pending> pending, loadState());
  for (const Pending& p : pending) {
    std::string target = dir::GetSrcPath(p.target);
    ORVO_ASSIGN_OR_RETURN(auto blob, git::RunForMessages({"cat-file", "blob", p.saved}));
    if (!blob.Success()) {
      return Fail(Wrapf(base::ExitError(blob), "failed to read the saved {}", p.target));
    }
    // From the held source tree: a folder on the way swapped for a link
    // meanwhile leads nothing out of it.
    ORVO_ASSIGN_OR_RETURN(auto below, dir::OpenBelowSrc(target));
    const auto& [tree, rel] = below;
    ORVO_TRY(tree.WriteFileAtomically(rel, blob.out, 0644));
    if (p.rejects) ORVO_TRY(tree.RemoveFile(rel + ".rej"));
    fmt::print("↩️  Restored {}\n", p.target);
  }
  ORVO_TRY(saveState({}));
  fmt::print("✅ Refresh aborted\n");
  return Ok();
}

}  // namespace orvo::patch
