#pragma once

// What a shell completes a command's arguments with, read from the
// workspace. A completion runs wherever a shell starts: outside a workspace,
// or with an orvo.yaml that does not load, there is nothing to offer.

#include <string>
#include <vector>

namespace orvo::cmd {

// The build variants orvo.yaml configures.
std::vector<std::string> VariantCandidates();
// The catalogue's patch files, relative to the working directory.
std::vector<std::string> PatchFileCandidates();
// The source files with changes, relative to the working directory.
std::vector<std::string> ChangedFileCandidates();

}  // namespace orvo::cmd
