#include "rebrand/rebrand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/unique_fd.h"
#include "dir/dir.h"
#include "dir/guard.h"
#include "git/blobs.h"
#include "git/git.h"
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

// Replaces a grit file with `content`: written beside it and renamed over
// it, so that a reader (or a kill) sees the old bytes or the new ones,
// keeping its permission bits. Not flushed one by one: thousands of files
// are written in a row, and `syncAll` flushes them together before the
// record says they are done.
Status replaceFile(const std::string& rel, std::string_view content) {
  const std::string path = srcPath(rel);
  // The walk followed no link, but a folder on the way may have become
  // one since.
  ORVO_TRY(dir::CheckModifiable(path, /*followLast=*/false));
  struct stat st{};
  mode_t mode = ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  base::TemporaryFile temp(base::Dir(path), base::Base(path));
  if (temp.fd() < 0) return Fail(base::PathError("write", path, temp.error()));
  if (int err = base::WriteAll(temp.fd(), content); err != 0) {
    return Fail(base::PathError("write", path, err));
  }
  if (::fchmod(temp.fd(), mode) != 0) return Fail(base::PathError("chmod", path, errno));
  if (::geteuid() == 0 && st.st_uid != 0) (void)::fchown(temp.fd(), st.st_uid, st.st_gid);
  if (int err = temp.Close(); err != 0) return Fail(base::PathError("write", path, err));
  if (int err = temp.RenameOver(base::Base(path)); err != 0) {
    return Fail(base::PathError("rename", path, err));
  }
  return Ok();
}

// Flushes what was written to the source tree's file system.
Status syncAll() {
  base::UniqueFd fd(::open(dir::SrcDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::syncfs(fd.get()) != 0) return Fail(base::PathError("sync", dir::SrcDir(), errno));
  return Ok();
}

FileType typeOfPath(const std::string& path) {
  if (path.ends_with(".xtb")) return FileType::kXtb;
  return path.ends_with(".grdp") ? FileType::kGrdp : FileType::kGrd;
}

// A file as a run sees it.
struct Source {
  std::string current;   // the bytes on disk
  std::string original;  // the bytes the rules start from
  bool ours = false;     // `current` is what the rebranding wrote
};

// A file of the run that must be written.
struct Outcome {
  std::string path;
  std::string desired;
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

    // The originals live in git's object store: a checkout git refuses
    // stops the run before anything is written.
    ORVO_TRY(git::CheckRepository());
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

  // What a recorded file holds: its stamp tells when it is as the last
  // run left it, its bytes otherwise.
  Holding holding(const std::string& path, const FileRecord& record, const std::string& current) {
    if (!record.pending && stampSame(path)) return Holding::kRebranded;
    Holding h = Classify(record, Md5Hex(current));
    if (h == Holding::kOther) report_.changedSince.push_back(path);
    return h;
  }

  // Recorded files that are out of scope now (excluded, or gone): what
  // still holds the rebranding gets its original back.
  Status restoreDropped(const std::vector<std::string>& dropped) {
    std::vector<std::string> ours, ids;
    for (const std::string& path : dropped) {
      const FileRecord record = state_.files[path];
      auto current = base::ReadRegularFile(srcPath(path), kMaxGritBytes);
      if (current && Classify(record, Md5Hex(*current)) == Holding::kRebranded) {
        ours.push_back(path);
        ids.push_back(record.original);
      } else {
        state_.files.erase(path);
      }
    }
    if (ours.empty()) return Ok();
    ORVO_ASSIGN_OR_RETURN(auto blobs, git::ReadBlobs(ids));
    for (size_t i = 0; i < ours.size(); ++i) {
      FileChange change;
      change.path = ours[i];
      change.restored = true;
      change.type = typeOfPath(ours[i]);
      report_.changes.push_back(std::move(change));
      if (dryRun_) continue;
      ORVO_TRY(replaceFile(ours[i], blobs[ids[i]]));
      written_.push_back(ours[i]);
    }
    if (dryRun_) return Ok();
    ORVO_TRY(syncAll());
    for (const std::string& path : ours) state_.files.erase(path);
    return Ok();
  }

  // Where a path named by a file of the folder `folder` (relative to
  // src/) lies, if it is one of the files in scope.
  std::optional<std::string> inScope(const std::string& folder, const std::string& path) const {
    if (path.empty() || base::IsAbs(path)) return std::nullopt;
    std::string joined = base::Clean(base::JoinPath(folder, path));
    if (!base::IsLocalClean(joined) || !byPath_.contains(joined)) return std::nullopt;
    return joined;
  }

  std::vector<Family> families() const {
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

  // Reads the files of `paths` and works out their originals: a file that
  // holds the rebranding's bytes has its original in git's object store.
  Result<std::map<std::string, Source>> load(const std::vector<std::string>& paths) {
    std::map<std::string, Source> sources;
    std::vector<std::string> batch;
    std::int64_t bytes = 0;
    auto flush = [&]() -> Status {
      ORVO_ASSIGN_OR_RETURN(auto blobs, git::ReadBlobs(batch));
      for (auto& [path, s] : sources) {
        if (s.ours && s.original.empty()) s.original = std::move(blobs[state_.files.at(path).original]);
      }
      batch.clear();
      bytes = 0;
      return Ok();
    };
    for (const std::string& path : paths) {
      Source& s = sources[path];
      ORVO_ASSIGN_OR_RETURN(s.current, base::ReadRegularFile(srcPath(path), kMaxGritBytes));
      auto record = state_.files.find(path);
      if (record != state_.files.end()) {
        s.ours = holding(path, record->second, s.current) == Holding::kRebranded;
      }
      if (!s.ours) {
        if (record != state_.files.end()) state_.files.erase(record);  // its bytes are the original now
        s.original = s.current;
        continue;
      }
      batch.push_back(record->second.original);
      bytes += static_cast<std::int64_t>(s.current.size());
      if (bytes >= kBlobBatchBytes) ORVO_TRY(flush());
    }
    if (!batch.empty()) ORVO_TRY(flush());
    return sources;
  }

  MessageFileResult& sideResult(const std::string& path, const Source& source) {
    auto it = sides_.find(path);
    if (it == sides_.end()) it = sides_.emplace(path, RebrandMessages(source.original, rewriter_)).first;
    return it->second;
  }

  // What `path` should hold; an outcome when that is not what it holds.
  static bool settle(const std::string& path, const Source& source, bool changed, std::string content,
                     std::vector<Outcome>& outcomes) {
    if (!changed) content = source.original;
    if (content == source.current) return false;
    outcomes.push_back({path, std::move(content)});
    return true;
  }

  Status processFamilies() {
    std::vector<Family> all = families();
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
      const Source& source = sources[side];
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
      if (settle(side, source, result.changed, result.content, outcomes)) {
        FileChange change;
        change.path = side;
        change.type = typeOfPath(side);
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
      std::vector<Outcome> translated;
      for (size_t i = first; i < next; ++i) translate(xtbs[i], loaded[xtbs[i].path], plan, translated);
      ORVO_TRY(commit(translated, loaded));
      first = next;
    }
    return Ok();
  }

  void translate(const GrdStructure::Translation& x, const Source& source, const TranslationPlan& plan,
                 std::vector<Outcome>& outcomes) {
    TranslationFileResult result = RebrandTranslations(source.original, plan, rewriter_);
    if (!result.wellFormed) {
      report_.unreadable.push_back(x.path);
      return;
    }
    std::string lang = x.lang.empty() ? result.lang : x.lang;
    recordIssues(x.path, lang, result, plan);
    bool changed = result.changed;
    if (settle(x.path, source, changed, std::move(result.content), outcomes)) {
      FileChange change;
      change.path = x.path;
      change.type = FileType::kXtb;
      change.lang = lang;
      change.moved = result.moved;
      change.texts = result.texts;
      change.restored = !changed;
      report_.changes.push_back(std::move(change));
    }
  }

  void recordIssues(const std::string& xtb, const std::string& lang, const TranslationFileResult& result,
                    const TranslationPlan& plan) {
    std::erase_if(state_.issues, [&](const LocaleIssue& i) { return i.xtb == xtb; });
    auto name = [&](std::uint64_t id) {
      auto it = plan.names.find(id);
      return it == plan.names.end() ? std::string() : it->second;
    };
    for (const Collision& c : result.collisions) {
      state_.issues.push_back({LocaleIssue::Kind::kCollision, xtb, lang, c.id, c.keptFrom, c.leftFrom,
                               name(c.keptFrom), name(c.leftFrom)});
    }
    for (std::uint64_t id : result.orphans) {
      state_.issues.push_back({LocaleIssue::Kind::kOrphan, xtb, lang, id, 0, 0, "", name(id)});
    }
  }

  // The blob ids of originals on disk, the object store holding them: most
  // are git's own checkout, known from the index without a read; the rest
  // go in.
  Result<std::vector<std::string>> storeOriginals(const std::vector<std::string>& paths) {
    if (!indexed_) {
      // Once a run, for every file whose bytes could be an original.
      std::vector<std::string> candidates;
      for (const GritFile& f : files_) {
        if (!state_.files.contains(f.path)) candidates.push_back(f.path);
      }
      ORVO_ASSIGN_OR_RETURN(indexed_, git::UnmodifiedBlobs(candidates));
    }
    std::vector<std::string> ids(paths.size()), missing;
    for (size_t i = 0; i < paths.size(); ++i) {
      auto it = indexed_->find(paths[i]);
      if (it != indexed_->end()) {
        ids[i] = it->second;
      } else {
        missing.push_back(paths[i]);
      }
    }
    ORVO_ASSIGN_OR_RETURN(auto stored, git::HashFiles(missing, git::Hashing::kRawStored));
    for (size_t i = 0, m = 0; i < paths.size(); ++i) {
      if (ids[i].empty()) ids[i] = stored[m++];
    }
    return ids;
  }

  // Writes what must change. Before a file is written, its original is in
  // git's object store and its record, marked as a write in progress, on
  // disk; the mark goes once the writes are synced. A run killed half-way
  // thus leaves every file it touched recorded and revertible.
  Status commit(std::vector<Outcome>& outcomes, std::map<std::string, Source>& sources) {
    if (outcomes.empty() || dryRun_) return Ok();
    std::vector<std::string> toStore;
    for (const Outcome& o : outcomes) {
      const Source& s = sources[o.path];
      if (!s.ours && o.desired != s.original) toStore.push_back(o.path);
    }
    ORVO_ASSIGN_OR_RETURN(auto stored, storeOriginals(toStore));
    for (size_t i = 0; i < toStore.size(); ++i) {
      state_.files[toStore[i]] =
          FileRecord{stored[i], Md5Hex(sources[toStore[i]].original), "", true, Stamp{}};
    }
    std::vector<std::string> restored;
    for (const Outcome& o : outcomes) {
      if (o.desired == sources[o.path].original) {
        restored.push_back(o.path);  // its record stays until the original is back
        continue;
      }
      FileRecord& record = state_.files[o.path];
      record.written = Md5Hex(o.desired);
      record.pending = true;
    }
    ORVO_TRY(SaveState(state_));
    for (const Outcome& o : outcomes) {
      ORVO_TRY(replaceFile(o.path, o.desired));
      written_.push_back(o.path);
      unpark(o.path, o.desired);
    }
    ORVO_TRY(syncAll());
    for (const Outcome& o : outcomes) {
      auto record = state_.files.find(o.path);
      if (record != state_.files.end()) record->second.pending = false;
    }
    for (const std::string& path : restored) state_.files.erase(path);
    return Ok();
  }

  // A parked file that gets its rebranded bytes back gets its time back
  // too: nothing that was built from it is stale.
  void unpark(const std::string& path, const std::string& bytes) {
    auto parked = state_.parked.find(path);
    if (parked == state_.parked.end()) return;
    if (parked->second.written == Md5Hex(bytes)) {
      struct timespec times[2] = {{0, UTIME_OMIT},
                                  {static_cast<time_t>(parked->second.mtimeNs / 1'000'000'000),
                                   static_cast<long>(parked->second.mtimeNs % 1'000'000'000)}};
      ::utimensat(AT_FDCWD, srcPath(path).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    state_.parked.erase(parked);
  }

  Status finish() {
    std::sort(report_.changedSince.begin(), report_.changedSince.end());
    report_.changedSince.erase(std::unique(report_.changedSince.begin(), report_.changedSince.end()),
                               report_.changedSince.end());
    if (dryRun_) return Ok();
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
    // A parked file the rules now leave as it is stays as it is.
    std::erase_if(state_.parked, [&](const auto& p) { return !state_.files.contains(p.first); });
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
  std::map<std::string, MessageFileResult> sides_;
  std::optional<std::map<std::string, std::string>> indexed_;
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

// The recorded files by what they hold now.
struct Sorted {
  std::vector<std::string> ours;
  std::vector<std::string> original;  // hold their original bytes again
  std::vector<std::string> changed;   // changed since they were rebranded
  std::vector<std::string> missing;
};

Sorted sortRecorded(const State& state, const std::vector<std::string>& only = {}) {
  Sorted sorted;
  std::int64_t now = NowNs();
  for (const auto& [path, record] : state.files) {
    if (!only.empty() && std::find(only.begin(), only.end(), path) == only.end()) continue;
    struct stat st{};
    if (::lstat(srcPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      sorted.missing.push_back(path);
      continue;
    }
    Stamp stamp = StampOf(st, now);
    if (stamp.Known() && stamp == record.stamp && !record.pending) {
      sorted.ours.push_back(path);
      continue;
    }
    auto current = base::ReadRegularFile(srcPath(path), kMaxGritBytes);
    switch (current ? Classify(record, Md5Hex(*current)) : Holding::kOther) {
      case Holding::kRebranded: sorted.ours.push_back(path); break;
      case Holding::kOriginal: sorted.original.push_back(path); break;
      case Holding::kOther: sorted.changed.push_back(path); break;
    }
  }
  return sorted;
}

// Writes the originals of `paths` back, in batches of bounded size.
Status putBack(const State& state, const std::vector<std::string>& paths) {
  constexpr size_t kBatch = 128;
  for (size_t first = 0; first < paths.size(); first += kBatch) {
    std::vector<std::string> ids;
    size_t last = std::min(paths.size(), first + kBatch);
    for (size_t i = first; i < last; ++i) ids.push_back(state.files.at(paths[i]).original);
    ORVO_ASSIGN_OR_RETURN(auto blobs, git::ReadBlobs(ids));
    for (size_t i = first; i < last; ++i) {
      ORVO_TRY(replaceFile(paths[i], blobs[state.files.at(paths[i]).original]));
    }
  }
  if (!paths.empty()) ORVO_TRY(syncAll());
  return Ok();
}

}  // namespace

Result<RevertReport> Revert(types::Force force, types::DryRun dryRun) {
  RevertReport report;
  ORVO_ASSIGN_OR_RETURN(State state, LoadState());
  Sorted sorted = sortRecorded(state);
  report.changedSince = sorted.changed;
  report.changedSince.insert(report.changedSince.end(), sorted.missing.begin(), sorted.missing.end());
  std::sort(report.changedSince.begin(), report.changedSince.end());
  report.reverted = sorted.ours;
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
  return sortRecorded(state).ours;
}

void DropOwnFiles(std::vector<std::string>& paths) {
  auto state = LoadState();
  if (!state || state->files.empty()) return;
  std::vector<std::string> recorded;
  for (const std::string& p : paths) {
    if (state->files.contains(p)) recorded.push_back(p);
  }
  if (recorded.empty()) return;
  Sorted sorted = sortRecorded(*state, recorded);
  std::erase_if(paths, [&](const std::string& p) {
    return std::find(sorted.ours.begin(), sorted.ours.end(), p) != sorted.ours.end();
  });
}

Result<std::vector<std::string>> PutBackOriginals(const std::vector<std::string>& paths) {
  ORVO_ASSIGN_OR_RETURN(State state, LoadState());
  std::vector<std::string> recorded;
  for (const std::string& p : paths) {
    if (state.files.contains(p)) recorded.push_back(p);
  }
  if (recorded.empty()) return recorded;
  Sorted sorted = sortRecorded(state, recorded);
  for (const std::string& p : sorted.ours) {
    struct stat st{};
    if (::lstat(srcPath(p).c_str(), &st) != 0) continue;
    state.parked[p] = {state.files.at(p).written,
                       std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
  }
  ORVO_TRY(SaveState(state));  // the times first: a kill after the writes must not lose them
  ORVO_TRY(putBack(state, sorted.ours));
  // The files no longer hold the rebranding; their stamps go too, so that
  // the next run looks at them again.
  for (const auto* list : {&sorted.ours, &sorted.original}) {
    for (const std::string& p : *list) {
      state.files.erase(p);
      state.seen.erase(p);
    }
  }
  ORVO_TRY(SaveState(state));
  return sorted.ours;
}

}  // namespace orvo::rebrand
