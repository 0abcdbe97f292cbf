#pragma once

// The patches an apply run passes over because git refuses them both ways:
// those that no longer fit their target (outdated), and patch files that
// cannot be used at all. The run goes on with the rest and then names them
// all, so that a tree with patches missing never passes for a finished one.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "patch/catalogue.h"

namespace orvo::patch {

// Whether outdated patches fail an apply run.
enum class Outdated { kFail, kAllow };

// What is wrong with the patch file of `p` at `patchPath` itself, when
// anything: not there, not a regular file, not a patch git can read, or no
// target named in it ("patch file <path> is a directory", with the path
// relative to src). nullopt for a patch git reads that names its target.
// `gitReads` true, when the caller knows git reads the file as it is now as
// a patch, spares asking git. The error is only that git cannot start.
Result<std::optional<Error>> WhyUnusable(const Info& p, const std::string& patchPath,
                                         std::optional<bool> gitReads = std::nullopt);

// `refusal` (git's refusal of `p` read as the tree's doing), unless the
// patch file itself is at fault: then what is wrong with it.
Error Refusal(const Info& p, const std::string& patchPath, const Error& refusal,
              std::optional<bool> gitReads = std::nullopt);

class NotApplied {
 public:
  // Takes note of `p`, which git refuses both ways, and gives the line to
  // print under its bandage line: "    Patch is outdated\n", or what is
  // wrong with the patch file. `gitReads` as for WhyUnusable. The error is
  // only that git cannot start.
  Result<std::string> Add(const Info& p, const std::string& patchPath,
                          std::optional<bool> gitReads = std::nullopt);

  // Takes note of `p`, whose patch file is refused before git sees it
  // (`why` follows "patch file <path> "), and gives its line.
  std::string Refuse(const Info& p, const std::string& patchPath, const std::string& why);

  // Prints the closing summary, which names each patch passed over and
  // what to do about it; then fails, naming them, when any was (outdated
  // ones not with Outdated::kAllow: then a quiet run's last line names
  // them).
  Status Finish(Outdated outdated) const;

  // What a dry run found that the real run would stumble on, in a few
  // words, with `targetsModified` targets carrying changes of their own.
  std::string DryRunFindings(int targetsModified) const;

 private:
  struct Passed {
    std::string patchFile;  // relative to src where it lies there
    std::string detail;     // the target, or what is wrong with the file
  };
  std::vector<Passed> outdated_, unusable_;
};

}  // namespace orvo::patch
