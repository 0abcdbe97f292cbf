/*
 * Keeps the record of a rebranding between runs as tab-separated text and answers questions about
 * recorded files. LoadState reads the file and hands it to ParseState; SaveState goes the other
 * way through FormatState, and the two text functions must be changed together, since each line's
 * fields are told apart by position alone. Classify compares a file's MD5 with the recorded ones,
 * while StampOf, StampText and ParseStamp deal with the cheaper check by size, times and inode.
 */
#include "rebrand/state.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "dir/dir.h"

namespace orvo::rebrand {

namespace {

constexpr std::string_view kHeader = "orvo rebrand state 1";
// A record is a line of a hundred bytes or so; Chromium has a few thousand
// grit files.
constexpr size_t kMaxStateBytes = size_t{256} << 20;
// A file changed this recently may change again within the same tick of
// the file system's clock without its stamp showing it.
constexpr std::int64_t kRacyNs = 50'000'000;

std::int64_t nanos(const struct timespec& ts) { return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec; }

template <class T>
bool parseNumber(std::string_view text, T& out) {
  // The whole text must be the number: empty text, trailing characters, and values too large for
  // the type all fail, as does a minus sign for an unsigned type.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

Holding Classify(const FileRecord& record, const std::string& md5) {
  // Checked before the pending mark, because known bytes settle the matter: a pending record whose
  // file still has the original MD5 is kOriginal, meaning the new bytes never took its place.
  if (md5 == record.written) return Holding::kRebranded;
  if (md5 == record.originalMd5) return Holding::kOriginal;
  // Neither: a write cut short, or a change made since.
  return record.pending ? Holding::kRebranded : Holding::kOther;
}

Stamp StampOf(const struct stat& st, std::int64_t nowNs) {
  Stamp stamp;
  stamp.mtimeNs = nanos(st.st_mtim);
  stamp.ctimeNs = nanos(st.st_ctim);
  // Either time being too recent makes the whole stamp unknown, so the file is not taken for
  // unchanged on its account. With nowNs 30 ms after the last change, 30,000,000 < 50,000,000 and
  // the result is Stamp{}. A time ahead of nowNs gives a negative difference and ends the same
  // way.
  if (nowNs - stamp.mtimeNs < kRacyNs || nowNs - stamp.ctimeNs < kRacyNs) return Stamp{};
  stamp.size = st.st_size;
  stamp.inode = st.st_ino;
  return stamp;
}

std::string StampText(const Stamp& stamp) {
  if (!stamp.Known()) return "-";
  return fmt::format("{}:{}:{}:{}", stamp.size, stamp.mtimeNs, stamp.ctimeNs, stamp.inode);
}

std::optional<Stamp> ParseStamp(std::string_view text) {
  // An unknown stamp is a valid value, distinct from nullopt, which means malformed text.
  if (text == "-") return Stamp{};
  auto parts = base::Split(text, ':');
  Stamp stamp;
  // A negative size is refused because Known() would read it as an unknown stamp, for which "-" is
  // the only spelling.
  if (parts.size() != 4 || !parseNumber(parts[0], stamp.size) || !parseNumber(parts[1], stamp.mtimeNs) ||
      !parseNumber(parts[2], stamp.ctimeNs) || !parseNumber(parts[3], stamp.inode) || stamp.size < 0) {
    return std::nullopt;
  }
  return stamp;
}

std::string StatePath() { return dir::GetOrvoPath(".rebrand-state"); }

std::string FormatState(const State& state) {
  std::string text = fmt::format("{}\nrules {}\n", kHeader, state.rules);
  // The maps iterate in key order, so equal states give equal text; SaveState relies on this to
  // leave an unchanged file alone.
  for (const auto& [path, record] : state.files) {
    text += fmt::format("file\t{}\t{}\t{}\t{}{}\t{}\n", path, record.original, record.originalMd5,
                        record.pending ? "?" : "", record.written, StampText(record.stamp));
  }
  for (const auto& [path, stamp] : state.seen) {
    // The file record already carries a stamp, and ParseState fills `seen` from it. After a round
    // trip the `seen` entry of a rewritten file is therefore the stamp of its record.
    if (state.files.contains(path)) continue;
    text += fmt::format("seen\t{}\t{}\n", path, StampText(stamp));
  }
  for (const auto& [path, parked] : state.parked) {
    text += fmt::format("parked\t{}\t{}\t{}\n", path, parked.written, parked.mtimeNs);
  }
  for (const LocaleIssue& issue : state.issues) {
    if (issue.kind == LocaleIssue::Kind::kCollision) {
      text += fmt::format("collision\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", issue.xtb, issue.lang, issue.id,
                          issue.keptFrom, issue.leftFrom, issue.keptName, issue.leftName);
    } else {
      text += fmt::format("orphan\t{}\t{}\t{}\t{}\n", issue.xtb, issue.lang, issue.id, issue.leftName);
    }
  }
  return text;
}

Result<State> ParseState(std::string_view text) {
  State state;
  int number = 0;
  // Captures the counter by reference, so the message names the line being read at the time of the
  // call.
  auto bad = [&number]() { return Failf("line {}: not a record of the rebranding", number); };
  for (std::string_view line : base::SplitLines(text)) {
    ++number;
    if (number == 1) {
      if (line != kHeader) return Failf("not a rebranding state (first line {})", base::Quote(line));
      continue;
    }
    // Handled before the split, since this record uses a space and takes the rest of the line as
    // it is.
    if (line.starts_with("rules ")) {
      state.rules = std::string(line.substr(6));
      continue;
    }
    auto fields = base::Split(line, '\t');
    const std::string& kind = fields[0];
    if (kind == "file" && fields.size() == 6) {
      FileRecord record;
      record.original = fields[2];
      record.originalMd5 = fields[3];
      // "?abc" gives pending = true and written = "abc"; a lone "?" leaves written empty and is
      // refused below.
      record.pending = fields[4].starts_with('?');
      record.written = fields[4].substr(record.pending ? 1 : 0);
      auto stamp = ParseStamp(fields[5]);
      if (!stamp || record.original.empty() || record.originalMd5.empty() || record.written.empty()) {
        return bad();
      }
      record.stamp = *stamp;
      state.seen[fields[1]] = *stamp;
      state.files[fields[1]] = std::move(record);
    } else if (kind == "parked" && fields.size() == 4) {
      Parked parked;
      parked.written = fields[2];
      if (parked.written.empty() || !parseNumber(fields[3], parked.mtimeNs)) return bad();
      state.parked[fields[1]] = std::move(parked);
    } else if (kind == "seen" && fields.size() == 3) {
      auto stamp = ParseStamp(fields[2]);
      if (!stamp) return bad();
      state.seen[fields[1]] = *stamp;
    } else if (kind == "collision" && fields.size() == 8) {
      // The kind is not set here because kCollision is the default of LocaleIssue; changing that
      // default would break this branch.
      LocaleIssue issue;
      issue.xtb = fields[1];
      issue.lang = fields[2];
      if (!parseNumber(fields[3], issue.id) || !parseNumber(fields[4], issue.keptFrom) ||
          !parseNumber(fields[5], issue.leftFrom)) {
        return bad();
      }
      issue.keptName = fields[6];
      issue.leftName = fields[7];
      state.issues.push_back(std::move(issue));
    } else if (kind == "orphan" && fields.size() == 5) {
      LocaleIssue issue;
      issue.kind = LocaleIssue::Kind::kOrphan;
      issue.xtb = fields[1];
      issue.lang = fields[2];
      if (!parseNumber(fields[3], issue.id)) return bad();
      issue.leftName = fields[4];
      state.issues.push_back(std::move(issue));
    } else {
      // Reached for an unknown kind and also for a known one with the wrong number of fields.
      return bad();
    }
  }
  return state;
}

Result<State> LoadState() {
  const std::string path = StatePath();
  // Only an absent file means an empty state. One that cannot be read or parsed is an error,
  // because going on as if nothing were recorded would lose track of which originals belong to
  // which files.
  if (!base::LookAt(path).there) return State{};
  ORVO_ASSIGN_OR_RETURN(std::string text, base::ReadRegularFile(path, kMaxStateBytes));
  auto state = ParseState(text);
  if (!state) return Fail(Wrapf(state.error(), "{}", path));
  return state;
}

Status SaveState(const State& state) {
  const std::string path = StatePath();
  // Empty() does not look at `rules`, so a state holding nothing but a fingerprint also removes
  // the file. A file already gone is fine.
  if (state.Empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(base::PathError("remove", path, errno));
    return Ok();
  }
  ORVO_TRY(base::WriteFileIfChanged(path, FormatState(state)));
  return Ok();
}

}  // namespace orvo::rebrand
