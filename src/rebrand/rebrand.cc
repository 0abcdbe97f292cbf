#include "rebrand/rebrand.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "dir/dir.h"
#include "rebrand/blobs.h"
#include "rebrand/md5.h"

namespace orvo::rebrand {

namespace {

// Chromium's largest translation files are a few megabytes.
constexpr size_t kMaxGritBytes = size_t{256} << 20;
// How many bytes of originals one read from git's object store may bring.
constexpr std::int64_t kBlobBatchBytes = std::int64_t{64} << 20;

std::string srcPath(const std::string& rel) { return base::JoinPath(dir::SrcDir(), rel); }

// Changes with the settings and with the way files are rebranded, so that
// a run after either starts over from the originals.
std::string fingerprintOf(const Settings& s) {
  std::string text = "grit rebranding 1\n";
  for (const auto& rule : s.rules) {
    text += rule.Find + '\0' + rule.Replace + '\0' + (rule.CaseSensitive ? "1" : "0") + '\n';
  }
  text += "protect\n";
  for (const auto& p : s.protect) text += p + '\0';
  text += "\nexclude\n";
  for (const auto& e : s.exclude) text += e + '\0';
  return Md5Hex(text);
}

void sleepForStamps() {
  // Files written this moment have stamps a change within the same clock
  // tick could hide; after this pause their stamps can be recorded.
  struct timespec pause{0, 60'000'000};
  ::nanosleep(&pause, nullptr);
}

Result<Stamp> statStamp(const std::string& rel, std::int64_t now) {
  struct stat st{};
  if (::lstat(srcPath(rel).c_str(), &st) != 0) return Fail(base::PathError("stat", srcPath(rel), errno));
  return StampOf(st, now);
}

// A file as a run sees it.
struct Source {
  std::string current;       // the bytes on disk
  std::string original;      // the bytes the rules start from
  std::string originalBlob;  // known when recorded
  bool ours = false;         // `current` is what the rebranding wrote
};

// A file of the run with what it should hold now.
struct Outcome {
  std::string path;
  std::string desired;
  bool write = false;
};

struct Family {
  std::string grd;
  std::vector<std::string> sides;               // the .grd and the .grdp files it includes
  std::vector<GrdStructure::Translation> xtbs;  // paths resolved, relative to src/
};

class Run {
 public:
  Run(const Settings& settings, types::DryRun dryRun)
      : settings_(settings),
        dryRun_(dryRun == types::DryRun::kYes),
        rewriter_(settings.rules, settings.protect) {}

  Result<Report> Go() {
    ORVO_ASSIGN_OR_RETURN(state_, LoadState());
    fingerprint_ = fingerprintOf(settings_);
    ORVO_ASSIGN_OR_RETURN(files_, FindGritFiles(dir::SrcDir(), settings_.exclude));
    report_.files = files_.size();
    for (const GritFile& f : files_) byPath_[f.path] = &f;

    const bool sameRules = state_.rules == fingerprint_;
    for (const GritFile& f : files_) {
      if (!sameRules || !stampSame(f.path)) dirty_.insert(f.path);
    }
    std::vector<std::string> dropped;
    for (const auto& [path, record] : state_.files) {
      if (!byPath_.contains(path)) dropped.push_back(path);
    }
    if (dirty_.empty() && dropped.empty()) {
      report_.upToDate = true;
      report_.issues = state_.issues;
      return std::move(report_);
    }

    ORVO_TRY(identifyRecorded());
    ORVO_TRY(restoreDropped(dropped));
    ORVO_TRY(processFamilies());
    ORVO_TRY(finish());
    report_.issues = state_.issues;
    return std::move(report_);
  }

 private:
  bool stampSame(const std::string& path) const {
    auto seen = state_.seen.find(path);
    auto file = byPath_.find(path);
    return seen != state_.seen.end() && file != byPath_.end() && seen->second.Known() &&
           seen->second == file->second->stamp;
  }

  // The blobs of what recorded files hold, where their stamps cannot tell.
  Status identifyRecorded() {
    std::vector<std::string> unsure;
    for (const auto& [path, record] : state_.files) {
      bool gone = !byPath_.contains(path);
      if (gone && !base::LookAt(srcPath(path)).there) continue;
      if (gone || !stampSame(path) || record.written.empty()) unsure.push_back(path);
    }
    ORVO_ASSIGN_OR_RETURN(auto ids, HashFiles(unsure, false));
    for (size_t i = 0; i < unsure.size(); ++i) currentBlob_[unsure[i]] = ids[i];
    return Ok();
  }

  // Whether a recorded file holds what the rebranding wrote.
  bool holdsOurs(const std::string& path) const {
    auto record = state_.files.find(path);
    if (record == state_.files.end()) return false;
    auto blob = currentBlob_.find(path);
    if (blob == currentBlob_.end()) return !record->second.written.empty();  // its stamp said so
    // A write cut short by a kill left a record without the written blob:
    // anything but the original is that write.
    if (record->second.written.empty()) return blob->second != record->second.original;
    return blob->second == record->second.written;
  }

  // Recorded files that are out of scope now (excluded, or gone): what
  // still holds the rebranding gets its original back.
  Status restoreDropped(const std::vector<std::string>& dropped) {
    std::vector<std::string> ours, ids;
    for (const std::string& path : dropped) {
      if (base::LookAt(srcPath(path)).there && holdsOurs(path)) {
        ours.push_back(path);
        ids.push_back(state_.files[path].original);
      } else {
        state_.files.erase(path);
      }
    }
    if (ours.empty()) return Ok();
    ORVO_ASSIGN_OR_RETURN(auto blobs, ReadBlobs(ids));
    for (size_t i = 0; i < ours.size(); ++i) {
      FileChange change;
      change.path = ours[i];
      change.restored = true;
      change.type = ours[i].ends_with(".xtb")    ? FileType::kXtb
                    : ours[i].ends_with(".grdp") ? FileType::kGrdp
                                                 : FileType::kGrd;
      report_.changes.push_back(std::move(change));
      if (dryRun_) continue;
      ORVO_TRY(base::WriteFileAtomically(srcPath(ours[i]), blobs[ids[i]]));
      state_.files.erase(ours[i]);
    }
    return Ok();
  }

  // Where a path named by `from` (relative to src/) lies, if it is one of
  // the files in scope.
  std::optional<std::string> inScope(const std::string& folder, const std::string& path) const {
    if (path.empty() || base::IsAbs(path)) return std::nullopt;
    std::string joined = base::Clean(base::JoinPath(folder, path));
    if (!base::IsLocalClean(joined) || !byPath_.contains(joined)) return std::nullopt;
    return joined;
  }

  Result<std::vector<Family>> families() {
    std::vector<Family> found;
    for (const GritFile& f : files_) {
      if (f.type != FileType::kGrd) continue;
      Family family;
      family.grd = f.path;
      std::vector<std::string> queue = {f.path};
      std::set<std::string> known = {f.path};
      GrdStructure top;
      for (size_t i = 0; i < queue.size(); ++i) {
        auto text = base::ReadRegularFile(srcPath(queue[i]), kMaxGritBytes);
        if (!text) continue;
        GrdStructure s = ReadGrdStructure(*text);
        if (i == 0) top = s;
        for (const std::string& part : s.parts) {
          // Relative to the including file; grit also takes them from the
          // .grd's folder.
          auto at = inScope(base::Dir(queue[i]), part);
          if (!at) at = inScope(base::Dir(f.path), part);
          if (at && known.insert(*at).second) queue.push_back(*at);
        }
      }
      family.sides = queue;
      for (const auto& t : top.translations) {
        if (auto at = inScope(base::JoinPath(base::Dir(f.path), top.baseDir), t.path)) {
          family.xtbs.push_back({*at, t.lang});
        }
      }
      found.push_back(std::move(family));
    }
    return found;
  }

  // Reads the files of `paths` and works out their originals.
  Result<std::map<std::string, Source>> load(const std::vector<std::string>& paths) {
    std::map<std::string, Source> sources;
    std::vector<std::string> needed;
    for (const std::string& path : paths) {
      Source s;
      ORVO_ASSIGN_OR_RETURN(s.current, base::ReadRegularFile(srcPath(path), kMaxGritBytes));
      auto record = state_.files.find(path);
      if (record != state_.files.end()) {
        s.ours = holdsOurs(path);
        if (s.ours) {
          s.originalBlob = record->second.original;
          needed.push_back(s.originalBlob);
        } else if (currentBlob_[path] != record->second.original) {
          report_.changedSince.push_back(path);
        }
      }
      if (!s.ours) s.original = s.current;
      sources.emplace(path, std::move(s));
    }
    // Originals come from git in batches of bounded size.
    std::vector<std::string> batch;
    std::int64_t bytes = 0;
    auto flush = [&]() -> Status {
      ORVO_ASSIGN_OR_RETURN(auto blobs, ReadBlobs(batch));
      for (auto& [path, s] : sources) {
        if (s.ours && blobs.contains(s.originalBlob)) s.original = blobs[s.originalBlob];
      }
      batch.clear();
      bytes = 0;
      return Ok();
    };
    for (auto& [path, s] : sources) {
      if (!s.ours) continue;
      batch.push_back(s.originalBlob);
      bytes += static_cast<std::int64_t>(s.current.size());
      if (bytes >= kBlobBatchBytes) ORVO_TRY(flush());
    }
    if (!batch.empty()) ORVO_TRY(flush());
    return sources;
  }

  MessageFileResult& sideResult(const std::string& path, Source& source) {
    auto it = sides_.find(path);
    if (it == sides_.end()) it = sides_.emplace(path, RebrandMessages(source.original, rewriter_)).first;
    return it->second;
  }

  // What `path` should hold; an outcome when it must be written.
  static void settle(const std::string& path, const Source& source, bool changed, std::string content,
                     std::vector<Outcome>& outcomes) {
    Outcome o;
    o.path = path;
    o.desired = changed ? std::move(content) : source.original;
    o.write = o.desired != source.current;
    if (o.write) outcomes.push_back(std::move(o));
  }

  Status processFamilies() {
    ORVO_ASSIGN_OR_RETURN(std::vector<Family> all, families());
    std::set<std::string> claimed;  // files some family handles
    for (const Family& f : all) {
      claimed.insert(f.sides.begin(), f.sides.end());
      for (const auto& x : f.xtbs) claimed.insert(x.path);
    }
    std::set<std::string> done;
    for (const Family& family : all) ORVO_TRY(processFamily(family, done));
    // Files no .grd includes or names: their text alone.
    Family alone;
    for (const GritFile& f : files_) {
      if (claimed.contains(f.path) || !dirty_.contains(f.path) || f.type == FileType::kGrd) continue;
      if (f.type == FileType::kGrdp) {
        alone.sides.push_back(f.path);
      } else {
        alone.xtbs.push_back({f.path, ""});
      }
    }
    if (!alone.sides.empty() || !alone.xtbs.empty()) ORVO_TRY(processFamily(alone, done));
    return Ok();
  }

  Status processFamily(const Family& family, std::set<std::string>& done) {
    bool sidesDirty = std::any_of(family.sides.begin(), family.sides.end(),
                                  [&](const std::string& p) { return dirty_.contains(p); });
    std::vector<GrdStructure::Translation> xtbs;
    for (const auto& x : family.xtbs) {
      if ((sidesDirty || dirty_.contains(x.path)) && !done.contains(x.path)) xtbs.push_back(x);
    }
    if (!sidesDirty && xtbs.empty()) return Ok();

    ORVO_ASSIGN_OR_RETURN(auto sources, load(family.sides));
    std::vector<Outcome> outcomes;
    std::vector<FileChange> changes;
    TranslationPlan plan;
    plan.allText = family.grd.empty();
    for (const std::string& side : family.sides) {
      Source& source = sources[side];
      MessageFileResult& result = sideResult(side, source);
      if (!result.wellFormed) {
        if (done.insert(side).second) report_.unreadable.push_back(side);
        continue;
      }
      for (const auto& m : result.ids) {
        if (m.oldId != m.newId) plan.moves.emplace(m.oldId, m.newId);
        plan.inUse.insert(m.newId);
        plan.names.emplace(m.oldId, m.name);
      }
      if (!done.insert(side).second || !dirty_.contains(side)) continue;
      size_t before = outcomes.size();
      settle(side, source, result.changed, result.content, outcomes);
      if (outcomes.size() > before) {
        FileChange change;
        change.path = side;
        change.type = side.ends_with(".grdp") ? FileType::kGrdp : FileType::kGrd;
        change.messages = result.changes;
        change.restored = !result.changed;
        changes.push_back(std::move(change));
      }
    }
    ORVO_TRY(commit(outcomes, sources));
    report_.changes.insert(report_.changes.end(), changes.begin(), changes.end());

    // Translations in batches of bounded size: Chromium's are megabytes
    // each, sixty locales or more a .grd.
    for (size_t first = 0; first < xtbs.size();) {
      std::vector<std::string> batch;
      std::int64_t bytes = 0;
      size_t next = first;
      for (; next < xtbs.size() && (batch.empty() || bytes < kBlobBatchBytes); ++next) {
        batch.push_back(xtbs[next].path);
        bytes += byPath_.at(xtbs[next].path)->stamp.size;
        done.insert(xtbs[next].path);
      }
      ORVO_ASSIGN_OR_RETURN(auto loaded, load(batch));
      std::vector<Outcome> written;
      for (size_t i = first; i < next; ++i) ORVO_TRY(translate(xtbs[i], loaded[xtbs[i].path], plan, written));
      ORVO_TRY(commit(written, loaded));
      first = next;
    }
    return Ok();
  }

  Status translate(const GrdStructure::Translation& x, Source& source, const TranslationPlan& plan,
                   std::vector<Outcome>& outcomes) {
    TranslationFileResult result = RebrandTranslations(source.original, plan, rewriter_);
    if (!result.wellFormed) {
      report_.unreadable.push_back(x.path);
      return Ok();
    }
    std::string lang = x.lang.empty() ? result.lang : x.lang;
    recordIssues(x.path, lang, result, plan);
    size_t before = outcomes.size();
    settle(x.path, source, result.changed, std::move(result.content), outcomes);
    if (outcomes.size() > before) {
      FileChange change;
      change.path = x.path;
      change.type = FileType::kXtb;
      change.lang = lang;
      change.moved = result.moved;
      change.texts = result.texts;
      change.restored = !result.changed;
      report_.changes.push_back(std::move(change));
    }
    return Ok();
  }

  void recordIssues(const std::string& xtb, const std::string& lang, const TranslationFileResult& result,
                    const TranslationPlan& plan) {
    std::erase_if(state_.issues, [&](const LocaleIssue& i) { return i.xtb == xtb; });
    auto name = [&](std::uint64_t id) {
      auto it = plan.names.find(id);
      return it == plan.names.end() ? std::string() : it->second;
    };
    for (const Collision& c : result.collisions) {
      LocaleIssue issue;
      issue.xtb = xtb;
      issue.lang = lang;
      issue.id = c.id;
      issue.keptFrom = c.keptFrom;
      issue.leftFrom = c.leftFrom;
      issue.keptName = name(c.keptFrom);
      issue.leftName = name(c.leftFrom);
      state_.issues.push_back(std::move(issue));
    }
    for (std::uint64_t id : result.orphans) {
      LocaleIssue issue;
      issue.kind = LocaleIssue::Kind::kOrphan;
      issue.xtb = xtb;
      issue.lang = lang;
      issue.id = id;
      issue.leftName = name(id);
      state_.issues.push_back(std::move(issue));
    }
  }

  // Writes what must change. The originals go into git's object store and
  // the records onto disk first, so that a run killed half-way leaves
  // every rewritten file recorded: a record without the written blob
  // stands for a write that may or may not have happened.
  Status commit(std::vector<Outcome>& outcomes, std::map<std::string, Source>& sources) {
    if (outcomes.empty() || dryRun_) return Ok();
    std::vector<std::string> toStore;
    for (const Outcome& o : outcomes) {
      const Source& s = sources[o.path];
      if (!s.ours && o.desired != s.original) toStore.push_back(o.path);
    }
    ORVO_ASSIGN_OR_RETURN(auto stored, HashFiles(toStore, true));
    for (size_t i = 0; i < toStore.size(); ++i) state_.files[toStore[i]] = FileRecord{stored[i], "", Stamp{}};
    bool recordsChanged = !toStore.empty();
    for (const Outcome& o : outcomes) {
      const Source& s = sources[o.path];
      if (s.ours && o.desired != s.original) {
        state_.files[o.path].written.clear();
        recordsChanged = true;
      }
    }
    if (recordsChanged) ORVO_TRY(SaveState(state_));
    for (const Outcome& o : outcomes) {
      ORVO_TRY(base::WriteFileAtomically(srcPath(o.path), o.desired));
      written_.push_back(o.path);
      if (o.desired == sources[o.path].original) state_.files.erase(o.path);
    }
    return Ok();
  }

  Status finish() {
    std::sort(report_.changedSince.begin(), report_.changedSince.end());
    report_.changedSince.erase(std::unique(report_.changedSince.begin(), report_.changedSince.end()),
                               report_.changedSince.end());
    if (dryRun_) return Ok();
    // The blobs of what was written, for telling later whether a file
    // still holds it.
    std::vector<std::string> unknown;
    for (const auto& [path, record] : state_.files) {
      if (record.written.empty() && base::LookAt(srcPath(path)).there) unknown.push_back(path);
    }
    ORVO_ASSIGN_OR_RETURN(auto ids, HashFiles(unknown, false));
    for (size_t i = 0; i < unknown.size(); ++i) state_.files[unknown[i]].written = ids[i];

    if (!written_.empty()) sleepForStamps();
    std::int64_t now = NowNs();
    std::set<std::string> rewritten(written_.begin(), written_.end());
    state_.seen.clear();
    for (const GritFile& f : files_) {
      Stamp stamp = f.stamp;
      if (rewritten.contains(f.path)) {
        auto fresh = statStamp(f.path, now);
        stamp = fresh ? *fresh : Stamp{};
      }
      state_.seen[f.path] = stamp;
      auto record = state_.files.find(f.path);
      if (record != state_.files.end()) record->second.stamp = stamp;
    }
    std::erase_if(state_.issues, [&](const LocaleIssue& i) { return !byPath_.contains(i.xtb); });
    state_.rules = fingerprint_;
    if (settings_.rules.empty()) state_ = State{};  // nothing is rebranded any more
    return SaveState(state_);
  }

  const Settings& settings_;
  const bool dryRun_;
  Rewriter rewriter_;
  State state_;
  std::string fingerprint_;
  std::vector<GritFile> files_;
  std::map<std::string, const GritFile*> byPath_;
  std::set<std::string> dirty_;
  std::map<std::string, std::string> currentBlob_;
  std::map<std::string, MessageFileResult> sides_;
  std::vector<std::string> written_;
  Report report_;
};

}  // namespace

Settings SettingsOf(const config::Config& config) {
  return Settings{config.Replacements, config.Protect, config.Exclude};
}

Result<Report> Rebrand(const Settings& settings, types::DryRun dryRun) {
  Run run(settings, dryRun);
  return run.Go();
}

namespace {

// The recorded files that still hold what the rebranding wrote, and those
// changed (or removed) since.
struct Holding {
  std::vector<std::string> ours;
  std::vector<std::string> original;  // hold their original bytes again
  std::vector<std::string> changed;
  std::vector<std::string> missing;
};

Result<Holding> sortRecorded(const State& state, const std::vector<std::string>& only = {}) {
  Holding holding;
  std::int64_t now = NowNs();
  std::vector<std::string> unsure;
  for (const auto& [path, record] : state.files) {
    if (!only.empty() && std::find(only.begin(), only.end(), path) == only.end()) continue;
    struct stat st{};
    if (::lstat(srcPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      holding.missing.push_back(path);
      continue;
    }
    Stamp stamp = StampOf(st, now);
    if (stamp.Known() && stamp == record.stamp && !record.written.empty()) {
      holding.ours.push_back(path);
    } else {
      unsure.push_back(path);
    }
  }
  ORVO_ASSIGN_OR_RETURN(auto ids, HashFiles(unsure, false));
  for (size_t i = 0; i < unsure.size(); ++i) {
    const FileRecord& record = state.files.at(unsure[i]);
    if (ids[i] == record.original) {
      holding.original.push_back(unsure[i]);
    } else if (record.written.empty() || ids[i] == record.written) {
      holding.ours.push_back(unsure[i]);
    } else {
      holding.changed.push_back(unsure[i]);
    }
  }
  std::sort(holding.ours.begin(), holding.ours.end());
  return holding;
}

// Writes the originals of `paths` back, in batches of bounded size.
Status putBack(const State& state, const std::vector<std::string>& paths) {
  constexpr size_t kBatch = 128;
  for (size_t first = 0; first < paths.size(); first += kBatch) {
    std::vector<std::string> ids;
    size_t last = std::min(paths.size(), first + kBatch);
    for (size_t i = first; i < last; ++i) ids.push_back(state.files.at(paths[i]).original);
    ORVO_ASSIGN_OR_RETURN(auto blobs, ReadBlobs(ids));
    for (size_t i = first; i < last; ++i) {
      ORVO_TRY(base::WriteFileAtomically(srcPath(paths[i]), blobs[state.files.at(paths[i]).original]));
    }
  }
  return Ok();
}

}  // namespace

Result<RevertReport> Revert(types::Force force, types::DryRun dryRun) {
  RevertReport report;
  ORVO_ASSIGN_OR_RETURN(State state, LoadState());
  ORVO_ASSIGN_OR_RETURN(Holding holding, sortRecorded(state));
  report.changedSince = holding.changed;
  report.changedSince.insert(report.changedSince.end(), holding.missing.begin(), holding.missing.end());
  std::sort(report.changedSince.begin(), report.changedSince.end());
  report.reverted = holding.ours;
  if (force == types::Force::kYes) {
    report.reverted.insert(report.reverted.end(), report.changedSince.begin(), report.changedSince.end());
    std::sort(report.reverted.begin(), report.reverted.end());
  }
  if (dryRun == types::DryRun::kYes) return report;
  if (!report.changedSince.empty() && force == types::Force::kNo) return report;
  ORVO_TRY(putBack(state, report.reverted));
  ORVO_TRY(SaveState(State{}));
  return report;
}

Result<std::map<std::string, FileRecord>> RecordedFiles() {
  ORVO_ASSIGN_OR_RETURN(State state, LoadState());
  return std::move(state.files);
}

Result<std::vector<std::string>> OwnFiles() {
  ORVO_ASSIGN_OR_RETURN(State state, LoadState());
  if (state.files.empty()) return std::vector<std::string>{};
  ORVO_ASSIGN_OR_RETURN(Holding holding, sortRecorded(state));
  return holding.ours;
}

Result<std::vector<std::string>> PutBackOriginals(const std::vector<std::string>& paths) {
  ORVO_ASSIGN_OR_RETURN(State state, LoadState());
  std::vector<std::string> recorded;
  for (const std::string& p : paths) {
    if (state.files.contains(p)) recorded.push_back(p);
  }
  if (recorded.empty()) return recorded;
  ORVO_ASSIGN_OR_RETURN(Holding holding, sortRecorded(state, recorded));
  ORVO_TRY(putBack(state, holding.ours));
  // The files no longer hold the rebranding; their stamps go too, so that
  // the next run looks at them again.
  for (const auto* list : {&holding.ours, &holding.original}) {
    for (const std::string& p : *list) {
      state.files.erase(p);
      state.seen.erase(p);
    }
  }
  ORVO_TRY(SaveState(state));
  return holding.ours;
}

}  // namespace orvo::rebrand
