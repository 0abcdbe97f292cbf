#include "patch/batched/fast_apply.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "base/background.h"
#include "base/fs.h"
#include "base/logging.h"
#include "base/process.h"
#include "base/progress.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/apply.h"
#include "patch/apply_steps.h"
#include "patch/batched/fast_judge.h"
#include "patch/journal.h"

namespace orvo::patch {

namespace {

// How many patches the walk judges first; each next window may hold four
// times as many patches, and four times as many bytes of patch text, as
// the one before (a check costs what its patches weigh), so a run that
// stops at patch k has judged fewer than 4k+2 patches and about four times
// their bytes, in a number of windows that grows with the logarithm of k.
constexpr size_t kFirstWindow = 2;
constexpr size_t kWindowGrowth = 4;
// The bytes the second window may hold at least, before it grows.
constexpr size_t kFirstWindowBytes = size_t{64} * 1024;

// How many threads read the catalogue, each a stretch of it in order: one
// a core (git's runs take little CPU while the walk waits for them).
constexpr size_t kReadingThreads = 2;

// Reads the files of the listed catalogue on threads of their own, while
// the walk asks git about the first patches: a record is there to take as
// soon as its file is read. The diagnostic lines of the reading are held
// back until Finish, which waits for the whole catalogue: the walk calls it
// before it prints anything, so they come first and in catalogue order, as
// they do where the catalogue is read before the walk.
class CatalogueReader {
 public:
  CatalogueReader(const config::Config& cfg, std::vector<Info> listed)
      : cfg_(cfg), folders_(cfg), records_(std::move(listed)), stretches_(kReadingThreads) {
    const size_t n = records_.size();
    for (size_t t = 0; t < stretches_.size(); ++t) {
      stretches_[t].begin = stretches_[t].read = n * t / stretches_.size();
      stretches_[t].end = n * (t + 1) / stretches_.size();
    }
    for (Stretch& stretch : stretches_) {
      try {
        stretch.thread = std::thread([this, &stretch] { readStretch(stretch); });
      } catch (const std::system_error&) {
        readStretch(stretch);
      }
    }
  }
  ~CatalogueReader() {
    for (Stretch& stretch : stretches_) {
      if (stretch.thread.joinable()) stretch.thread.join();
    }
  }
  CatalogueReader(const CatalogueReader&) = delete;
  CatalogueReader& operator=(const CatalogueReader&) = delete;

  // Record `k` of the catalogue, once its file is read.
  const Info& Record(size_t k) {
    size_t t = 0;
    while (k >= stretches_[t].end) ++t;
    Stretch& stretch = stretches_[t];
    std::unique_lock lock(mutex_);
    readOne_.wait(lock, [&] { return stretch.read > k; });
    return records_[k];
  }

  // Waits for the whole catalogue and logs the held lines (once); the
  // records, all read.
  std::vector<Info>& Finish() {
    for (Stretch& stretch : stretches_) {
      if (stretch.thread.joinable()) stretch.thread.join();
      for (const std::string& line : stretch.held) logging::Logf("{}", line);
      stretch.held.clear();
    }
    return records_;
  }

 private:
  struct Stretch {
    size_t begin = 0, end = 0;
    size_t read = 0;                // records before it are read, under mutex_
    std::vector<std::string> held;  // written by its thread only, until Finish
    std::thread thread;
  };

  void readStretch(Stretch& stretch) {
    for (size_t k = stretch.begin; k < stretch.end; ++k) {
      ReadRecord(cfg_, records_[k], /*lookAtTarget=*/false, &stretch.held, &folders_);
      std::lock_guard lock(mutex_);
      stretch.read = k + 1;
      readOne_.notify_all();
    }
  }

  const config::Config& cfg_;
  const CatalogueFolders folders_;
  std::vector<Info> records_;
  std::vector<Stretch> stretches_;
  std::mutex mutex_;
  std::condition_variable readOne_;
};

// Walks the patches as ApplyRecords does, deciding each from answers
// batched ahead, and defers the `git apply` runs so that a row of patches
// is applied by one run. The tree on disk therefore lags behind the tree
// the decisions are about by the pending patches; an answer is taken from
// disk only where no pending patch can have changed it (see Footprint), and
// the pending patches are applied first everywhere else.
//
// Lines are held back with the patch they belong to and printed once the
// patches before them are applied, so that they interleave with git's own
// messages as they would with one run per patch.
class BatchedApply {
 public:
  BatchedApply(BatchJudge& judge, CatalogueReader& reader, Outdated outdated)
      : judge_(judge),
        reader_(reader),
        outdated_(outdated),
        touched_(judge.index()),
        sinceListing_(judge.index()),
        appliedInRun_(judge.index()) {}

  Status Run() {
    int count = 0;
    size_t window = kFirstWindow, windowBytes = 0;
    base::Progress progress(judge_.size());
    for (size_t i = 0; i < judge_.size(); ++i) {
      const Info& p = judge_.patch(i);
      progress.Step();
      if (i == judge_.judged()) {
        size_t end = windowEnd(i, window, windowBytes);
        // The records are read by then, whatever git did.
        if (auto extended = extend(end); !extended) {
          say(i, steps::Bandage(p));
          return bail(i, std::move(extended).error());
        }
        if (windowBytes == 0) windowBytes = std::max(kFirstWindowBytes, judgedBytes(0, end));
        window *= kWindowGrowth;
        windowBytes *= kWindowGrowth;
      }
      say(i, steps::Bandage(p));
      if (touched_.Overlaps(i)) ORVO_TRY(flush());
      const std::string& path = judge_.patchPath(i);
      if (p.Scan && p.Scan->refusal) {
        say(i, notApplied_.Refuse(p, path, *p.Scan->refusal));
        continue;
      }
      // git read the patch file when the run began; unless an applied
      // patch may have changed it since, it need not be asked again.
      const bool gitReads = judge_.sections(i) > 0 && !appliedInRun_.Overlaps(i);
      auto state = judge(i);
      if (!state) return bail(i, std::move(state).error());
      switch (*state) {
        case PatchState::kApplied: say(i, steps::AlreadyApplied(p)); continue;
        case PatchState::kOutdated:
        case PatchState::kTargetMissing: {
          auto line = notApplied_.Add(p, path, gitReads ? std::optional<bool>(true) : std::nullopt);
          if (!line) return bail(i, std::move(line).error());
          say(i, *line);
          continue;
        }
        case PatchState::kTargetModified:
          return bail(i, Refusal(p, path, steps::NoLongerApplicable(path, p.TargetPath()),
                                 gitReads ? std::optional<bool>(true) : std::nullopt));
        case PatchState::kUnusable:
        case PatchState::kNotApplied: break;
      }
      say(i, steps::Validating(path));
      say(i, steps::Applying(p));
      pending_.push_back(i);
      pendingBytes_ += path.size() + 1;
      // Three pending patches or more are applied by one run, which needs
      // to know how git is set to treat whitespace: asked while the walk
      // goes on.
      if (pending_.size() == 3 && !whitespace_ && !whitespaceAsked_) {
        whitespaceAsked_.emplace([] { return git::RunForMessages({"config", "--get", "apply.whitespace"}); });
      }
      touched_.Add(i);
      sinceListing_.Add(i);
      sinceListingMembers_.push_back(i);
      appliedInRun_.Add(i);
      appliedInRunMembers_.push_back(i);
      ++count;
      // One command line holds them all.
      if (pending_.size() == kMaxPatchesPerRun || pendingBytes_ > kMaxCommandBytes) ORVO_TRY(flush());
    }
    ORVO_TRY(flush());
    fmt::print("{}", steps::Summary(count, false));
    return notApplied_.Finish(outdated_);
  }

 private:
  struct Chunk {
    size_t patch;
    std::string text;
  };

  // Where the window that starts at patch `begin` ends: at most `count`
  // patches and, past its first patch, at most `bytes` of patch text (no
  // limit while `bytes` is 0).
  size_t windowEnd(size_t begin, size_t count, size_t bytes) {
    size_t end = begin, held = 0;
    while (end < judge_.size() && end - begin < count) {
      size_t size = bytesOf(judge_.Read(end));
      if (bytes > 0 && end > begin && held + size > bytes) break;
      held += size;
      ++end;
    }
    return end;
  }
  static size_t bytesOf(const Info& p) { return p.Scan ? p.Scan->bytes : 0; }
  size_t judgedBytes(size_t begin, size_t end) {
    size_t bytes = 0;
    for (size_t k = begin; k < end; ++k) bytes += bytesOf(judge_.patch(k));
    return bytes;
  }

  // Judges the patches up to `end` from now on: the index they are added
  // to is made anew, and so are the unions over it.
  Status extend(size_t end) {
    ORVO_TRY(judge_.Extend(end));
    touched_ = FootprintIndex::Union(judge_.index());
    for (size_t j : pending_) touched_.Add(j);
    sinceListing_ = FootprintIndex::Union(judge_.index());
    for (size_t j : sinceListingMembers_) sinceListing_.Add(j);
    appliedInRun_ = FootprintIndex::Union(judge_.index());
    for (size_t j : appliedInRunMembers_) appliedInRun_.Add(j);
    return Ok();
  }

  void say(size_t i, std::string_view text) { held_.push_back({i, std::string(text)}); }

  // Prints the held lines of the patches up to `last`. Nothing is
  // printed before the reading's own lines.
  void printThrough(size_t last) {
    reader_.Finish();
    size_t k = 0;
    for (; k < held_.size() && held_[k].patch <= last; ++k) fmt::print("{}", held_[k].text);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  void printAll() { printThrough(judge_.size()); }

  // Ends the run at patch `i` as ApplyRecords would: what came before it is
  // applied first (a failure there ends the run instead).
  Status bail(size_t i, Error cause) {
    ORVO_TRY(flush());
    printAll();
    return Fail(steps::PatchFailed(judge_.patch(i), std::move(cause)));
  }

  // The answer of `git apply --check [--reverse]` for patch `i`, which no
  // pending patch touches. Asked in one batch with every later patch that
  // will likely need it and that no pending patch touches either: the
  // forward check for targets missing or unchanged, the reverse one for
  // changed targets and for patches the forward check refused. Before the
  // first reverse batch, the forward one is asked of the rest, so that
  // one reverse run serves them all.
  Result<bool> verdict(Direction direction, size_t i) {
    if (auto known = judge_.Known(direction, i)) return *known;
    const bool forward = direction == Direction::kForward;
    std::vector<std::optional<bool>> changed(judge_.judged());
    for (size_t j = i + 1; j < judge_.judged(); ++j) {
      if (!touched_.Overlaps(j)) changed[j] = guessChanged(j);
    }
    auto open = [&](Direction d, size_t j) { return !judge_.Known(d, j) && !touched_.Overlaps(j); };
    if (!forward) {
      std::vector<size_t> ahead;
      for (size_t j = i + 1; j < judge_.judged(); ++j) {
        if (changed[j] == false && open(Direction::kForward, j)) ahead.push_back(j);
      }
      if (!ahead.empty()) ORVO_TRY(judge_.Check(Direction::kForward, ahead));
    }
    std::vector<size_t> which = {i};
    for (size_t j = i + 1; j < judge_.judged(); ++j) {
      if (!open(direction, j)) continue;
      bool likely =
          forward ? changed[j] == false : changed[j] == true || judge_.Known(Direction::kForward, j) == false;
      if (likely) which.push_back(j);
    }
    ORVO_TRY(judge_.Check(direction, which));
    return *judge_.Known(direction, i);
  }

  // The verdict on patch `i`, which no pending patch touches, as the one
  // judgement reaches it (patch/judgement.h), from answers batched ahead.
  Result<PatchState> judge(size_t i) {
    ORVO_ASSIGN_OR_RETURN(bool there, targetThere(i));
    // The listing also tells which check the later patches will need.
    ORVO_TRY(listFor(i));
    bool changed = false;
    if (there) {
      if (needsRealTree(i)) ORVO_TRY(flush());
      ORVO_ASSIGN_OR_RETURN(changed, targetDiffers(i));
    }
    auto appliedOr = [&](PatchState otherwise) -> Result<PatchState> {
      ORVO_ASSIGN_OR_RETURN(bool applied, verdict(Direction::kReverse, i));
      return applied ? PatchState::kApplied : otherwise;
    };
    if (changed) return appliedOr(PatchState::kTargetModified);
    ORVO_ASSIGN_OR_RETURN(bool applies, verdict(Direction::kForward, i));
    if (applies) return PatchState::kNotApplied;
    return appliedOr(there ? PatchState::kOutdated : PatchState::kTargetMissing);
  }

  // Whether the target of patch `i` is there, a symbolic link followed
  // (Checker::TargetExists). Through a link, a pending patch may change
  // what is found: those are applied first.
  Result<bool> targetThere(size_t i) {
    std::string target = judge_.patch(i).TargetPath();
    if (!pending_.empty() && TreeDiff::ReachedThroughLink(target, &links_)) ORVO_TRY(flush());
    base::Entry entry = base::LookAt(target);
    if (!entry.link) return entry.there;
    if (!pending_.empty()) ORVO_TRY(flush());
    return dir::PathExists(target);
  }

  // Whether the judgement of patch `j` will likely begin with the reverse
  // check (its target is there and differs from git's index) rather than
  // the forward one, as the listing in hand tells; nullopt when it cannot.
  std::optional<bool> guessChanged(size_t j) {
    if (!diff_.loaded() || sinceListing_.everything()) return std::nullopt;
    std::string target = judge_.patch(j).TargetPath();
    auto key = TreeDiff::KeyOf(target);
    if (!key || !diff_.Covers(*key) || sinceListing_.OverlapsPath(*key)) return std::nullopt;
    std::optional<bool> there = j < seen_.size() ? seen_[j] : std::nullopt;
    if (!there) there = base::LookAt(target).there;
    if (!*there) return false;
    return diff_.Differs(target, true);
  }

  // Takes a listing of differences that speaks for the target of patch
  // `i`, when the one in hand does not (none yet, or one of an earlier
  // window). Pending patches need not be applied first: what they touch
  // is asked again of the tree once they are.
  Status listFor(size_t i) {
    auto key = TreeDiff::KeyOf(judge_.patch(i).TargetPath());
    if (!key || sinceListing_.everything() || (diff_.loaded() && diff_.Covers(*key))) return Ok();
    return list(i);
  }

  // Whether the difference query for patch `i` must see the tree with the
  // pending patches applied.
  bool needsRealTree(size_t i) {
    std::string target = judge_.patch(i).TargetPath();
    auto key = TreeDiff::KeyOf(target);
    if (!diff_.loaded() || !key || !diff_.Covers(*key) || sinceListing_.everything()) return true;
    // What a directory is can change only with a patch whose paths hold
    // it, which overlaps the key then: remembering it is safe.
    return sinceListing_.OverlapsPath(*key) || TreeDiff::ReachedThroughLink(target, &links_);
  }

  // `git diff --quiet <target>` of patch `i`, from the listing where it
  // tells, else asked. A listing that too many applied patches have made
  // stale is taken again (in the real tree: needsRealTree said so).
  Result<bool> targetDiffers(size_t i) {
    std::string target = judge_.patch(i).TargetPath();
    auto key = TreeDiff::KeyOf(target);
    bool stale = key && sinceListing_.OverlapsPath(*key);
    if (!diff_.loaded() || sinceListing_.everything() || (key && !diff_.Covers(*key)) ||
        (stale && asked_ >= 2)) {
      ORVO_TRY(list(i));
      stale = false;
    }
    if (key && !stale) {
      if (auto differs = diff_.Differs(target, seen_[i])) return *differs;
    }
    ++asked_;
    return TargetDiffers(target);
  }

  // Takes the listing of differences for the targets of patch `from` to
  // the end of the window and, while git makes it, looks at those
  // targets: which directories on the way are links, and whether each
  // target reached through none is there. Both can change only with a
  // patch whose paths hold them, and the listing is not asked about such a
  // target again, nor are its directories looked up. Through a link, any
  // patch may change what is there: such a target is looked at when asked.
  // The pending patches are not in the tree git lists: they count as
  // applied since the listing.
  Status list(size_t from) {
    struct Looks {
      std::vector<std::optional<bool>> exists;
      std::unordered_map<std::string, bool> links;
    };
    base::Background<Looks> looking([this, from] {
      Looks looks;
      looks.exists.assign(judge_.size(), std::nullopt);
      for (size_t j = from; j < judge_.judged(); ++j) {
        std::string target = judge_.patch(j).TargetPath();
        if (!TreeDiff::ReachedThroughLink(target, &looks.links)) looks.exists[j] = base::LookAt(target).there;
      }
      return looks;
    });
    std::vector<std::string> keys;
    for (size_t j = from; j < judge_.judged(); ++j) {
      if (auto key = TreeDiff::KeyOf(judge_.patch(j).TargetPath())) keys.push_back(std::move(*key));
    }
    Status loaded = diff_.Load(std::move(keys));
    Looks looks = looking.Get();
    ORVO_TRY(loaded);
    seen_ = std::move(looks.exists);
    links_ = std::move(looks.links);
    sinceListing_.Clear();
    for (size_t j : pending_) sinceListing_.Add(j);
    sinceListingMembers_ = pending_;
    asked_ = 0;
    return Ok();
  }

  // Applies the pending patches and prints what is held. Answers batched
  // for patches that share a path with an applied one are dropped.
  Status flush() {
    if (!pending_.empty()) {
      Status applied = applyPending();
      for (size_t j = 0; j < judge_.judged(); ++j) {
        if (touched_.Overlaps(j)) judge_.Forget(j);
      }
      touched_.Clear();
      pending_.clear();
      pendingBytes_ = 0;
      ORVO_TRY(applied);
    }
    printAll();
    return Ok();
  }

  // Applies the pending patches in order: rows of patches git says
  // nothing about by one run each, any other patch by a run of its own
  // with its output on the terminal (git numbers the lines it warns about
  // across all the patches of a run, so only a run of its own says what
  // one run per patch says).
  Status applyPending() {
    // Finding out that two patches may go in one run costs more runs than
    // it saves.
    if (pending_.size() <= 2) return applyOneByOne(pending_);
    auto noisy = noisyPatches();
    if (!noisy || !*noisy) return applyOneByOne(pending_);
    std::vector<size_t> row;
    for (size_t k = 0; k < pending_.size(); ++k) {
      if (!(**noisy)[k]) {
        row.push_back(pending_[k]);
        continue;
      }
      ORVO_TRY(applyRow(row));
      row.clear();
      ORVO_TRY(applyOneByOne({pending_[k]}));
    }
    return applyRow(row);
  }

  // Applies `row`, patches git applies without a word, by one run.
  Status applyRow(const std::vector<size_t>& row) {
    if (row.size() < 2) return applyOneByOne(row);
    std::vector<std::string> args = {"apply", "--numstat", "-z", "--apply"};
    for (size_t i : row) args.push_back(judge_.patchPath(i));
    ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin({args.begin() + 4, args.end()}));
    // Our environment: what git says goes to the user.
    auto run = git::Run(args, dir::SrcDir(), git::Streams::kCapture);
    journal.End();
    // git never ran: the runs one by one meet the same trouble and tell it.
    if (!run) return applyOneByOne(row);
    if (run->Success()) {
      printThrough(row.back());
      passOn(run->err);
      return Ok();
    }
    // git writes each patch before it prints that patch's numstat, and
    // stops at the first one it cannot write.
    size_t records = CountNumstatRecords(run->out), done = 0;
    for (size_t i : row) {
      if (records < judge_.sections(i)) break;
      records -= judge_.sections(i);
      ++done;
    }
    size_t failing = row[std::min(done, row.size() - 1)];
    printThrough(failing);
    passOn(run->err);
    return Fail(steps::PatchFailed(judge_.patch(failing), steps::ApplyRunFailed(base::ExitError(*run))));
  }

  // One journal stands for all of `which`: a run killed among them puts
  // them all back, and the next run applies them again.
  Status applyOneByOne(const std::vector<size_t>& which) {
    if (which.empty()) return Ok();
    std::vector<std::string> paths;
    paths.reserve(which.size());
    for (size_t i : which) paths.push_back(judge_.patchPath(i));
    ORVO_ASSIGN_OR_RETURN(auto journal, ApplyJournal::Begin(paths));
    for (size_t i : which) {
      printThrough(i);
      auto applied = git::RunChecked({"apply", judge_.patchPath(i)}, dir::SrcDir(), git::Streams::kTerminal);
      if (!applied) {
        journal.End();
        return Fail(steps::PatchFailed(judge_.patch(i), steps::ApplyRunFailed(std::move(applied).error())));
      }
    }
    journal.End();
    return Ok();
  }

  // For each pending patch, whether `git apply` would print something for
  // it: a check run that warns about whitespace as `git apply` does (a
  // plain check stays silent unless configured otherwise) names the patch
  // file on every line it warns with. The patches it does not name are
  // checked once more, together, and must then be silent. nullopt when
  // that cannot be told.
  Result<std::optional<std::vector<bool>>> noisyPatches() {
    if (!whitespace_) {
      auto asked = whitespaceAsked_ ? whitespaceAsked_->Get()
                                    : git::RunForMessages({"config", "--get", "apply.whitespace"});
      whitespaceAsked_.reset();
      ORVO_ASSIGN_OR_RETURN(auto config, std::move(asked));
      if (config.exit_code == 0) {
        whitespace_ = "";
      } else if (config.exit_code == 1) {
        whitespace_ = "--whitespace=warn";
      } else {
        whitespace_ = std::nullopt;
        return std::nullopt;
      }
    }
    if (!*whitespace_) return std::nullopt;
    auto silent = [this](const std::vector<size_t>& which) -> Result<base::ProcessResult> {
      std::vector<std::string> args = {"apply", "--check"};
      if (!(*whitespace_)->empty()) args.push_back(**whitespace_);
      for (size_t i : which) args.push_back(judge_.patchPath(i));
      return git::RunForMessages(args);
    };
    ORVO_ASSIGN_OR_RETURN(auto all, silent(pending_));
    std::vector<bool> noisy(pending_.size(), false);
    if (!all.Success() || !all.out.empty()) return std::nullopt;
    if (all.err.empty()) return noisy;
    std::string_view err = all.err;
    while (!err.empty()) {
      std::string_view line = err.substr(0, err.find('\n'));
      err.remove_prefix(std::min(err.size(), line.size() + 1));
      for (size_t k = 0; k < pending_.size(); ++k) {
        const std::string& path = judge_.patchPath(pending_[k]);
        if (line.size() > path.size() && base::StartsWith(line, path) && line[path.size()] == ':') {
          noisy[k] = true;
        }
      }
    }
    std::vector<size_t> quiet;
    for (size_t k = 0; k < pending_.size(); ++k) {
      if (!noisy[k]) quiet.push_back(pending_[k]);
    }
    if (quiet.size() == pending_.size()) return std::nullopt;
    if (quiet.size() >= 2) {
      ORVO_ASSIGN_OR_RETURN(auto rest, silent(quiet));
      if (!rest.Success() || !rest.out.empty() || !rest.err.empty()) return std::nullopt;
    }
    return noisy;
  }

  // Writes what git said where it would have said it.
  void passOn(const std::string& err) {
    reader_.Finish();
    if (!err.empty()) logging::StderrText(err);
  }

  BatchJudge& judge_;
  CatalogueReader& reader_;
  Outdated outdated_;
  NotApplied notApplied_;
  std::vector<Chunk> held_;
  std::vector<size_t> pending_;
  size_t pendingBytes_ = 0;
  FootprintIndex::Union touched_;            // the pending patches
  FootprintIndex::Union sinceListing_;       // every patch applied or pending since the listing
  std::vector<size_t> sinceListingMembers_;  // the same, by position
  FootprintIndex::Union appliedInRun_;       // every patch applied or pending
  std::vector<size_t> appliedInRunMembers_;  // the same, by position
  int asked_ = 0;                            // targets asked of git since the listing
  TreeDiff diff_;
  std::unordered_map<std::string, bool> links_;  // directory: is a link
  std::vector<std::optional<bool>> seen_;        // target there, at the listing
  // The --whitespace option that makes a check warn as `git apply` does;
  // "" when the configuration already does; unset until asked, and
  // nullopt inside when it cannot be told.
  std::optional<std::optional<std::string>> whitespace_;
  // The question behind whitespace_, while git answers it.
  std::optional<base::Background<Result<base::ProcessResult>>> whitespaceAsked_;
};

}  // namespace

Status ApplyCatalogueBatched(const config::Config& cfg, std::vector<Info> listed, const types::OS& platform,
                             Outdated outdated) {
  // Where the files lie is all the walk needs to begin: they are read
  // while git answers about the first patches.
  // What the judge needs of a record before it is read is where its file
  // lies.
  std::vector<size_t> positions;  // in the catalogue
  positions.reserve(listed.size());
  for (size_t k = 0; k < listed.size(); ++k) {
    if (AppliesTo(listed[k], platform)) positions.push_back(k);
  }
  std::vector<Info> applicable(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    applicable[i].Patch = listed[positions[i]].Patch;
    applicable[i].Platform = listed[positions[i]].Platform;
    applicable[i].Path = listed[positions[i]].Path;
  }
  CatalogueReader reader(cfg, std::move(listed));
  BatchJudge judge(cfg, std::move(applicable));
  judge.ReadThrough([&reader, &positions](size_t i) -> const Info& { return reader.Record(positions[i]); });
  auto ready = judge.Start(kFirstWindow);
  if (!ready || !*ready) {
    GitChecker oneByOne(cfg);
    return ApplyRecords(cfg, reader.Finish(), platform, types::DryRun::kNo, oneByOne, outdated);
  }
  judge.Finish();
  Status applied = BatchedApply(judge, reader, outdated).Run();
  // A run that ends before it prints still tells what the reading found.
  reader.Finish();
  return applied;
}

}  // namespace orvo::patch
