/*
 * Records modification times together with content ids, and later restores the time of files whose
 * id is the same again. NoteTimes has to run before the files are rewritten and PutBackTimes after
 * the last rewrite; the KeptTimes map carries the state between them. Both leave the hashing to
 * blobsOf, which asks git once for the whole list.
 */
#include "upgrade/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"

namespace orvo::upgrade {

namespace {

// git's ids of the files (relative to src), in one run.
Result<std::vector<std::string>> blobsOf(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::vector<std::string>{};
  ORVO_ASSIGN_OR_RETURN(auto hashed, git::RunForMessages({"hash-object", "--no-filters", "--stdin-paths"}, {},
                                                         {}, base::JoinStrings(paths, "\n") + "\n"));
  if (!hashed.Success()) return Fail(Wrap(base::ExitError(hashed), "failed to read the files' contents"));
  std::vector<std::string> ids = base::Split(base::TrimSpace(hashed.out), '\n');
  // Callers pair ids with paths by position, so a differing count would give files the ids of
  // others.
  if (ids.size() != paths.size())
    return Failf("failed to read the files' contents: git named {} of {}", ids.size(), paths.size());
  return ids;
}

}  // namespace

Result<KeptTimes> NoteTimes(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  std::vector<struct stat> stats;
  for (const std::string& path : paths) {
    struct stat st{};
    if (::lstat(dir::GetSrcPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back(path);
    stats.push_back(st);
  }
  ORVO_ASSIGN_OR_RETURN(std::vector<std::string> ids, blobsOf(files));
  KeptTimes kept;
  for (size_t i = 0; i < files.size(); ++i) {
    kept[files[i]] = {ids[i], static_cast<long long>(stats[i].st_mtim.tv_sec), stats[i].st_mtim.tv_nsec};
  }
  return kept;
}

Result<int> PutBackTimes(const KeptTimes& kept) {
  std::vector<std::string> files;
  for (const auto& [path, time] : kept) {
    struct stat st{};
    if (::lstat(dir::GetSrcPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The time never moved, so there is nothing to restore and no need to hash the file.
    if (st.st_mtim.tv_sec == time.seconds && st.st_mtim.tv_nsec == time.nanoseconds) continue;
    files.push_back(path);
  }
  ORVO_ASSIGN_OR_RETURN(std::vector<std::string> ids, blobsOf(files));
  int putBack = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const KeptTime& time = kept.at(files[i]);
    // Other bytes than before: the new time stays, so that build tools notice the change.
    if (ids[i] != time.blob) continue;
    // The first entry is the access time, left as it is; the second is the modification time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.seconds), time.nanoseconds}};
    if (::utimensat(AT_FDCWD, dir::GetSrcPath(files[i]).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0) ++putBack;
  }
  return putBack;
}

}  // namespace orvo::upgrade
