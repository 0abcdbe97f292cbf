/*
 * Puts a build's settings on disk under a lock and decides whether gn has to generate the build
 * graph again. The result of the first function is meant as the `argsChanged` input of the second.
 */
#include "build/settings.h"

#include <sys/stat.h>

#include <string_view>

#include <fmt/format.h>

#include "base/path.h"
#include "build/args_file.h"
#include "build/output_dir.h"
#include "dir/dir.h"

namespace orvo::build {

Result<bool> WriteSettings(const std::string& outDir, const Settings& settings, bool clean,
                           const clean::BuildFacts& facts,
                           const std::function<Result<base::DirectoryLock>()>& lock) {
  // Lives until the function returns, so it covers all the writes below. If the lock cannot be
  // had, nothing has been touched.
  ORVO_ASSIGN_OR_RETURN(base::DirectoryLock held, lock());
  if (clean) {
    fmt::print("\n🧹 Cleaning build directory...\n");
    // Has to precede the creation below. A clean also takes the old args.gn away, so the arguments
    // then count as changed.
    ORVO_TRY_WRAP(RemoveOutputDir(dir::GetSrcPath("out"), outDir), "failed to clean build directory");
  }
  ORVO_TRY_WRAP(CreateOutputDir(outDir), "failed to create output directory");
  ORVO_TRY_WRAP(WriteVersionFile(settings.version), "failed to write VERSION file");

  fmt::print("\n📝 Generating build configuration...\n");
  ORVO_ASSIGN_OR_WRAP(
      bool argsChanged,
      WriteGNArgLines(base::JoinPath(outDir, std::string_view("args.gn")), settings.gnArgLines),
      "failed to write GN args");
  // Advice only: a record that cannot be written costs the next build its
  // advice, nothing more.
  [[maybe_unused]] Status recorded = clean::RecordBuildStart(outDir, facts);
  return argsChanged;
}

bool GNGenNeeded(const std::string& outDir, bool argsChanged, bool forced) {
  struct stat st{};
  // A stat that fails for whatever reason counts as no graph.
  const bool hasGraph = ::stat(base::JoinPath(outDir, std::string_view("build.ninja")).c_str(), &st) == 0;
  return argsChanged || !hasGraph || forced;
}

}  // namespace orvo::build
