#include "patch/batched/fast_judge.h"

#include <cstdlib>
#include <unordered_map>

#include "base/background.h"
#include "base/fs.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"
#include "patch/authoring.h"

namespace orvo::patch {

namespace {

size_t slot(Direction direction) { return direction == Direction::kForward ? 0 : 1; }

std::string indexKey(const std::string& patchPath, const std::string& file) {
  return patchPath + '\n' + file;
}

// Whether two records name the same patch file and target (and so have one
// index key).
bool samePlace(const Info& a, const Info& b) {
  return a.Patch == b.Patch && a.File == b.File && a.Platform == b.Platform && a.Path == b.Path;
}

}  // namespace

BatchJudge::BatchJudge(const config::Config& cfg, std::vector<Info> patches)
    : cfg_(cfg), patches_(std::move(patches)) {}

Result<bool> BatchJudge::Prepare() {
  ORVO_ASSIGN_OR_RETURN(bool ready, Start());
  if (!ready) return false;
  Finish();
  ORVO_TRY(Extend(patches_.size()));
  return true;
}

Result<bool> BatchJudge::Start(size_t first) {
  // Batching needs the source directory at the top of its work tree. A
  // .git there is what git finds first, unless the environment sends it
  // elsewhere; otherwise git is asked, while the markers are made and git
  // reads the first patches.
  const bool plainTop = base::LookAt(dir::GetSrcPath(".git")).there && std::getenv("GIT_DIR") == nullptr &&
                        std::getenv("GIT_WORK_TREE") == nullptr;
  std::optional<base::Background<Result<base::ProcessResult>>> asking;
  if (!plainTop) asking.emplace([] { return git::RunForMessages({"rev-parse", "--show-prefix"}); });
  auto markers = Markers::Create();
  paths_.clear();
  first = std::min(first, patches_.size());
  pathsUpTo(first);
  early_.reset();
  if (markers && first > 0) {
    early_ = NumstatNames({paths_.begin(), paths_.begin() + static_cast<std::ptrdiff_t>(first)}, **markers);
  }
  if (asking) {
    ORVO_ASSIGN_OR_RETURN(auto top, asking->Get());
    if (!top.Success() || !base::TrimSpace(top.out).empty()) return false;
  }
  if (!markers) return false;
  markers_ = std::move(*markers);
  return true;
}

void BatchJudge::Finish() {
  footprints_.clear();
  sections_.clear();
  sizes_.clear();
  index_ = FootprintIndex(footprints_);
}

Status BatchJudge::Extend(size_t end) {
  end = std::min(end, patches_.size());
  const size_t begin = footprints_.size();
  if (end <= begin) return Ok();
  pathsUpTo(end);
  std::vector<std::string> paths(paths_.begin() + static_cast<std::ptrdiff_t>(begin),
                                 paths_.begin() + static_cast<std::ptrdiff_t>(end));
  // git reads the paths while the records are taken as read (or read
  // them while Start asked it).
  std::optional<Result<std::vector<std::optional<Numstat>>>> early;
  if (begin == 0 && early_ && (!*early_ || (*early_)->size() == end)) early = std::move(early_);
  early_.reset();
  std::optional<base::Background<Result<std::vector<std::optional<Numstat>>>>> reading;
  if (!early) reading.emplace([&paths, this] { return NumstatNames(paths, *markers_); });
  for (size_t i = begin; i < end && read_; ++i) patches_[i] = read_(i);
  ORVO_ASSIGN_OR_RETURN(auto numstat, early ? std::move(*early) : reading->Get());
  const std::string srcPrefix = dir::SrcDir() + "/";
  PatchHeader header;
  for (size_t i = begin; i < end; ++i) {
    Footprint fp;
    size_t sections = 0, size = 0;
    if (const auto& stat = numstat[i - begin]) {
      for (const std::string& name : stat->names) AddName(name, fp);
      sections = stat->records;
    } else {
      fp.everything = true;
    }
    if (const auto& scan = patches_[i].Scan; scan && scan->read) {
      AddHeader(scan->header, fp);
      size = scan->bytes;
    } else if (std::string text; !scan && ReadPatchFile(paths_[i], text, header)) {
      AddHeader(header, fp);
      size = text.size();
    } else {
      fp.everything = true;
    }
    // A patch that changes another patch file changes that one's answers.
    if (base::StartsWith(paths_[i], srcPrefix)) AddName(paths_[i].substr(srcPrefix.size()), fp);
    footprints_.push_back(std::move(fp));
    sections_.push_back(sections);
    sizes_.push_back(size);
  }
  // The index refers into the footprints, which may have moved.
  index_ = FootprintIndex(footprints_);
  return Ok();
}

void BatchJudge::pathsUpTo(size_t end) {
  paths_.reserve(patches_.size());
  while (paths_.size() < end) paths_.push_back(PatchPath(cfg_, patches_[paths_.size()]));
}

Result<std::vector<bool>> BatchJudge::Check(Direction direction, const std::vector<size_t>& which) {
  // Batches of patches that share no path; a patch that may reach
  // anything is checked alone.
  std::vector<bool> out(which.size(), false);
  for (const std::vector<size_t>& batch : index_.Disjoint(which)) {
    std::vector<std::string> paths;
    std::vector<size_t> sizes;
    paths.reserve(batch.size());
    sizes.reserve(batch.size());
    for (size_t k : batch) {
      paths.push_back(paths_[which[k]]);
      sizes.push_back(sizes_[which[k]]);
    }
    ORVO_ASSIGN_OR_RETURN(auto passes, CheckEach(paths, sizes, direction, *markers_));
    for (size_t m = 0; m < batch.size(); ++m) out[batch[m]] = passes[m];
  }
  auto& known = verdicts_[slot(direction)];
  if (known.size() != patches_.size()) known.assign(patches_.size(), std::nullopt);
  for (size_t k = 0; k < which.size(); ++k) known[which[k]] = out[k];
  return out;
}

std::optional<bool> BatchJudge::Known(Direction direction, size_t i) const {
  const auto& known = verdicts_[slot(direction)];
  return i < known.size() ? known[i] : std::nullopt;
}

void BatchJudge::Forget(size_t i) {
  for (auto& known : verdicts_) {
    if (i < known.size()) known[i].reset();
  }
}

FastChecker::FastChecker(const config::Config& cfg) : cfg_(cfg), oneByOne_(cfg) {}

FastChecker::~FastChecker() = default;

void FastChecker::Plan(const std::vector<Info>& patches) {
  // A patch file git is never handed is never asked about either.
  std::vector<Info> planned;
  planned.reserve(patches.size());
  for (const Info& p : patches) {
    if (!p.Scan || !p.Scan->refusal) planned.push_back(p);
  }
  dirty_.assign(planned.size(), std::nullopt);
  judge_ = std::make_unique<BatchJudge>(cfg_, std::move(planned));
  prepared_.reset();
  dirtyFilled_ = false;
  targets_.clear();
  index_.clear();
  last_ = 0;
}

Status FastChecker::prepare() {
  if (!judge_ || prepared_) return Ok();
  // A failure leaves prepared_ unset: the next question tries again and
  // meets it again.
  ORVO_ASSIGN_OR_RETURN(bool ready, judge_->Prepare());
  prepared_ = ready;
  if (!ready) return Ok();
  for (size_t i = 0; i < judge_->size(); ++i) {
    const Info& p = judge_->patch(i);
    // The catalogue looked as it read the patch; the tree has not
    // changed since (the report changes nothing).
    targets_.push_back(p.Scan && p.Scan->target ? *p.Scan->target : base::LookAt(p.TargetPath()));
    index_.emplace(indexKey(judge_->patchPath(i), p.File), i);
  }
  return Ok();
}

void FastChecker::Warm() {
  // A failure here comes back with the first question, which prepares again.
  if (auto prepared = prepare(); !prepared) return;
}

Result<std::optional<size_t>> FastChecker::find(const Info& p) {
  if (!judge_) return std::nullopt;
  ORVO_TRY(prepare());
  if (!*prepared_) return std::nullopt;
  return lookUp(p);
}

std::optional<size_t> FastChecker::lookUp(const Info& p) {
  // Questions come in the planned order, several about one patch: the
  // patch asked last, or the one after it, is the likely one.
  for (size_t guess : {last_, last_ + 1}) {
    if (guess < judge_->size() && samePlace(judge_->patch(guess), p)) return last_ = guess;
  }
  auto found = index_.find(indexKey(PatchPath(cfg_, p), p.File));
  if (found == index_.end()) return std::nullopt;
  return last_ = found->second;
}

Result<bool> FastChecker::check(Direction direction, size_t i) {
  if (auto known = judge_->Known(direction, i)) return *known;
  // Along with this patch, every other that will likely be asked the same
  // (the judgement asks the forward check of targets that are missing or
  // unchanged, the reverse one of changed targets and of patches the
  // forward check refused). Once a question comes that was not foreseen,
  // the rest are asked all at once.
  const bool forward = direction == Direction::kForward;
  auto changed = [&](size_t j) { return targets_[j].there && dirty_[j] == true; };
  auto likely = [&](size_t j) {
    if (forward) return !changed(j);
    return changed(j) || judge_->Known(Direction::kForward, j) == false;
  };
  if (!forward) {
    // Which unchanged targets need the reverse check too is told by the
    // forward one: asked first, once for all.
    std::vector<size_t> ahead;
    for (size_t j = 0; j < judge_->size(); ++j) {
      if (!changed(j) && !judge_->Known(Direction::kForward, j)) ahead.push_back(j);
    }
    if (!ahead.empty()) ORVO_TRY(judge_->Check(Direction::kForward, ahead));
  }
  bool foreseen = likely(i);
  std::vector<size_t> which;
  for (size_t j = 0; j < judge_->size(); ++j) {
    if (j == i || (!judge_->Known(direction, j) && (!foreseen || likely(j)))) which.push_back(j);
  }
  ORVO_TRY(judge_->Check(direction, which));
  return *judge_->Known(direction, i);
}

Result<bool> FastChecker::IsApplied(const Info& p) {
  ORVO_ASSIGN_OR_RETURN(auto i, find(p));
  if (!i) return oneByOne_.IsApplied(p);
  return check(Direction::kReverse, *i);
}

Result<bool> FastChecker::IsOutdated(const Info& p) {
  ORVO_ASSIGN_OR_RETURN(auto i, find(p));
  if (!i) return oneByOne_.IsOutdated(p);
  ORVO_ASSIGN_OR_RETURN(bool applies, check(Direction::kForward, *i));
  return !applies;
}

Result<bool> FastChecker::IsTargetDirty(const Info& p) {
  ORVO_ASSIGN_OR_RETURN(auto i, find(p));
  if (!i) return oneByOne_.IsTargetDirty(p);
  if (!dirty_[*i] && !dirtyFilled_) {
    if (!diff_.loaded()) ORVO_TRY(diff_.Load());
    for (size_t j = 0; j < judge_->size(); ++j) {
      if (auto differs = diff_.Differs(judge_->patch(j).TargetPath(), targets_[j].there)) dirty_[j] = differs;
    }
    dirtyFilled_ = true;
  }
  if (!dirty_[*i]) {
    ORVO_ASSIGN_OR_RETURN(bool differs, TargetDiffers(p.TargetPath()));
    dirty_[*i] = differs;
  }
  return *dirty_[*i];
}

bool FastChecker::TargetExists(const Info& p) {
  // Looking up the plan does not start the questions by itself: without
  // Warm, a report whose targets are all missing asks git nothing.
  if (prepared_ && *prepared_) {
    // lstat and stat walk the same directories; only a link at the end
    // needs a second look.
    if (auto i = lookUp(p); i && !targets_[*i].link) return targets_[*i].there;
  }
  return Checker::TargetExists(p);
}

Result<std::vector<std::string>> FastChecker::ListModifiedFiles() {
  // Any trouble with the shared listing is told as the listing of its own
  // would tell it.
  if (!diff_.loaded() && !diff_.Load()) return Checker::ListModifiedFiles();
  auto output = diff_.ChangedOutput();
  if (!output) return Checker::ListModifiedFiles();
  return ParseModifiedFiles(*output);
}

}  // namespace orvo::patch
