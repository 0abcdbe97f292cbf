/*
 * Moves file bytes in and out of git's object store by running git as a child process and parsing
 * what it prints. Lists of paths or ids that git reads from stdin go through one helper, which
 * turns a failed run into an error carrying git's own message. Hashing and reading answer in input
 * order, so results are matched to requests by position. The lookup of unmodified files instead
 * joins two listings by path and leaves out what it cannot vouch for.
 */
#include "git/blobs.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <set>

#include "base/process.h"
#include "base/strings.h"
#include "git/git.h"

namespace orvo::git {

namespace {

// Runs git in the source directory with `lines` on its stdin.
Result<std::string> runWithInput(const std::vector<std::string>& args,
                                 const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // RunForMessages takes the input as a view, so `text` has to live until the run is over.
  ORVO_ASSIGN_OR_RETURN(auto run, RunForMessages(args, {}, {}, text));
  if (!run.Success()) {
    std::string why(base::TrimSpace(run.err));
    return Fail(Wrapf(base::ExitError(run), "git {}{}{}", args.front(), why.empty() ? "" : ": ", why));
  }
  return std::move(run.out);
}

}  // namespace

Result<std::vector<std::string>> HashFiles(const std::vector<std::string>& paths, Hashing hashing) {
  // With no paths there is nothing to ask, so git is not started.
  if (paths.empty()) return std::vector<std::string>{};
  std::vector<std::string> args = {"hash-object"};
  if (hashing == Hashing::kRawStored) args.emplace_back("-w");
  if (hashing != Hashing::kAsGit) args.emplace_back("--no-filters");
  args.emplace_back("--stdin-paths");
  ORVO_ASSIGN_OR_WRAP(std::string out, runWithInput(args, paths), "failed to hash files with git");
  std::vector<std::string> ids;
  for (std::string_view line : base::SplitLines(out)) ids.emplace_back(base::TrimSpace(line));
  // Callers pair ids with paths by position, so a differing count is an error rather than a
  // shifted list.
  if (ids.size() != paths.size()) {
    return Failf("git hash-object gave {} ids for {} files", ids.size(), paths.size());
  }
  return ids;
}

Result<std::map<std::string, std::string>> ReadBlobs(const std::vector<std::string>& ids) {
  std::map<std::string, std::string> blobs;
  if (ids.empty()) return blobs;
  ORVO_ASSIGN_OR_RETURN(std::string out, runWithInput({"cat-file", "--batch"}, ids));
  std::string_view rest = out;
  // Each answer is a header line, the bytes, then a newline. For "<id> blob 5\nhello\n" the header
  // gives size 5, and 6 bytes are dropped to reach the next header.
  for (const std::string& id : ids) {
    size_t eol = rest.find('\n');
    if (eol == std::string_view::npos) return Failf("git cat-file: no answer for blob {}", id);
    std::string_view header = rest.substr(0, eol);
    rest.remove_prefix(eol + 1);
    auto fields = base::Split(header, ' ');
    // For an id it lacks, git prints "<id> missing", which has two fields instead of three.
    if (fields.size() != 3 || fields[1] != "blob")
      return Failf("blob {} is gone from git's object store", id);
    size_t size = 0;
    auto [end, ec] = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), size);
    if (ec != std::errc() || rest.size() < size + 1)
      return Failf("git cat-file: short answer for blob {}", id);
    // Cut by length, not by line, so newlines and NULs inside a blob survive.
    blobs[id] = std::string(rest.substr(0, size));
    rest.remove_prefix(size + 1);
  }
  return blobs;
}

Result<std::map<std::string, std::string>> UnmodifiedBlobs(const std::vector<std::string>& paths) {
  std::map<std::string, std::string> blobs;
  // A few thousand paths a run; the command line holds a thousand easily.
  constexpr size_t kChunk = 1000;
  for (size_t first = 0; first < paths.size(); first += kChunk) {
    std::vector<std::string> pathspecs;
    for (size_t i = first; i < std::min(paths.size(), first + kChunk); ++i) {
      // RunForMessages doesn't pin literal pathspecs, so each path carries the marker itself;
      // otherwise a name with "*" or "[" would act as a pattern.
      pathspecs.push_back(":(literal)" + paths[i]);
    }
    std::vector<std::string> listArgs = {"ls-files", "-s", "-z", "--"};
    listArgs.insert(listArgs.end(), pathspecs.begin(), pathspecs.end());
    ORVO_ASSIGN_OR_RETURN(std::string listed, runWithInput(listArgs, {}));
    std::vector<std::string> diffArgs = {"diff-files", "--name-only", "-z", "--"};
    diffArgs.insert(diffArgs.end(), pathspecs.begin(), pathspecs.end());
    ORVO_ASSIGN_OR_RETURN(std::string modified, runWithInput(diffArgs, {}));
    std::vector<std::string> names = base::Split(modified, '\0');
    const std::set<std::string> changed(std::make_move_iterator(names.begin()),
                                        std::make_move_iterator(names.end()));
    // "<mode> <blob> <stage>\t<path>"
    for (const std::string& entry : base::Split(listed, '\0')) {
      size_t tab = entry.find('\t');
      auto fields = base::Split(std::string_view(entry).substr(0, tab == std::string::npos ? 0 : tab), ' ');
      // A stage other than 0 belongs to an unresolved merge, so such a path gets no blob. Pieces
      // without a tab, such as an empty one, are skipped too.
      if (tab == std::string::npos || fields.size() != 3 || fields[2] != "0") continue;
      std::string path = entry.substr(tab + 1);
      // Paths git doesn't track never appear in the listing, so they are absent from the result
      // just as changed ones are.
      if (!changed.contains(path)) blobs[path] = fields[1];
    }
  }
  return blobs;
}

}  // namespace orvo::git
