/*
 * Answers questions about git's index by running git in the source directory and reading its
 * captured output. Both public functions go through gitOutput, which turns a failed run into an
 * error, and each adds what it was trying to do.
 */
#include "override/blobs.h"

#include <set>

#include "base/process.h"
#include "base/strings.h"
#include "dir/dir.h"
#include "git/git.h"

namespace orvo::override {

namespace {

Result<std::string> gitOutput(const std::vector<std::string>& args) {
  ORVO_ASSIGN_OR_RETURN(auto result,
                        git::Run(args, dir::SrcDir(), git::Streams::kCapture, git::Pinned::kFormat));
  if (!result.Success()) {
    // git's own message explains the failure best; the exit status stands alone only when stderr
    // is blank.
    std::string_view reason = base::TrimSpace(result.err);
    if (reason.empty()) return Fail(base::ExitError(result));
    return Fail(Wrap(Error(std::string(reason)), base::ExitError(result).message()));
  }
  return std::move(result.out);
}

}  // namespace

Result<std::string> ReadIndexVersion(const std::string& target) {
  // ":0:" names stage 0 outright, so a target called "1:x" is not read as
  // stage 1 of "x".
  auto content = gitOutput({"cat-file", "--filters", ":0:" + target});
  if (!content) return Fail(Wrapf(std::move(content).error(), "failed to read git's version of {}", target));
  return content;
}

Result<std::map<std::string, std::string>> IndexBlobs(const std::vector<std::string>& targets) {
  std::map<std::string, std::string> blobs;
  // Without any path, ls-files would list the whole index.
  if (targets.empty()) return blobs;
  std::vector<std::string> args = {"ls-files", "--stage", "-z", "--"};
  args.insert(args.end(), targets.begin(), targets.end());
  ORVO_ASSIGN_OR_WRAP(std::string out, gitOutput(args), "failed to list tracked files");
  // "<mode> <id> <stage>\t<name>" each; a directory named as a target
  // lists the files below it, so only exact names count.
  std::set<std::string_view> wanted(targets.begin(), targets.end());
  for (const std::string& entry : base::Split(out, '\0')) {
    // The first tab ends the fields, so a name that holds tabs itself stays whole.
    size_t tab = entry.find('\t');
    if (tab == std::string::npos) continue;
    std::string name = entry.substr(tab + 1);
    if (!wanted.contains(name)) continue;
    std::vector<std::string> fields = base::Split(entry.substr(0, tab), ' ');
    bool merged = fields.size() == 3 && fields[2] == "0";
    auto [at, fresh] = blobs.emplace(name, merged ? fields[1] : "");
    // A conflicted file is listed once per stage, 1 to 3, without a stage 0. Its name stays in the
    // map, so it still counts as tracked, but with an empty id.
    if (!fresh || !merged) at->second.clear();
  }
  return blobs;
}

}  // namespace orvo::override
