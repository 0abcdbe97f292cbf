/*
 * Examines the tools, the checkout, orvo.yaml and the patches, and reports each result as a
 * Finding with a level, a message and a remedy. RunChecks calls the checks in a set order, ends
 * early when the configuration does not load, and hands the later checks one shared configuration
 * and patch list. Fix is the acting side: it repairs or discards the journal of an interrupted
 * apply, then deletes stale temporary files from the folders that checkTemporaryFiles looks in.
 */
#include "doctor/doctor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/beneath.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/regular_file.h"
#include "base/strings.h"
#include "config/config.h"
#include "dir/dir.h"
#include "doctor/config_keys.h"
#include "git/git.h"
#include "override/override.h"
#include "patch/authoring.h"
#include "patch/catalogue.h"
#include "patch/description.h"
#include "patch/engine.h"
#include "patch/journal.h"
#include "patch/judgement.h"
#include "patch/refresh.h"
#include "platform/platform.h"
#include "rebrand/report_text.h"
#include "rebrand/state.h"
#include "version/chromium_version.h"

namespace orvo::doctor {

namespace {

// The platform folders the catalogue reads, besides its own top level.
std::vector<std::string> platformFolders() {
  std::vector<std::string> folders;
  folders.reserve(platform::kPatchFolders.size());
  for (const auto& f : platform::kPatchFolders) folders.emplace_back(f.folder);
  return folders;
}

// The remedy stays empty at this level; warn and fail take one from their caller.
Finding ok(std::string check, std::string message) {
  return {std::move(check), Level::kOk, std::move(message), ""};
}
Finding warn(std::string check, std::string message, std::string fix) {
  return {std::move(check), Level::kWarn, std::move(message), std::move(fix)};
}
Finding fail(std::string check, std::string message, std::string fix) {
  return {std::move(check), Level::kFail, std::move(message), std::move(fix)};
}

// The first few of `items` and how many more there are.
std::string firstFew(const std::vector<std::string>& items) {
  constexpr size_t kShown = 3;
  // The end is capped at the list's size, so a shorter list is shown whole and an empty one gives
  // "". Five items a to e read "a, b, c and 2 more".
  std::vector<std::string> shown(items.begin(),
                                 items.begin() + static_cast<long>(std::min(kShown, items.size())));
  std::string text = base::JoinStrings(shown, ", ");
  if (items.size() > kShown) text += fmt::format(" and {} more", items.size() - kShown);
  return text;
}

bool isDirectory(const std::string& path) {
  // stat follows links, so a link to a directory counts as a directory.
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) { return base::LookAt(path).there; }

Finding checkGit() {
  const char* path = std::getenv("PATH");
  // getenv returns null when PATH is unset, and a string must not be built from null; an empty
  // search path stands in for it.
  auto git = base::LookPath("git", path ? path : "");
  if (!git) return fail("git", "git not found", "install git or put it on PATH");
  // Finding the file does not prove that it runs, so git is started once. The captured output also
  // provides the version for the message.
  auto run = git::Run({"--version"}, "", git::Streams::kCapture);
  if (!run || !run->Success())
    return fail("git", fmt::format("git at {} does not run", *git), "reinstall git");
  std::string version(base::TrimSpace(run->out));
  // The prefix with its trailing space is 12 characters long. Output that starts differently is
  // shown whole.
  if (base::StartsWith(version, "git version ")) version = version.substr(12);
  return ok("git", fmt::format("git {} at {}", version, *git));
}

// A checkout git refuses (another owner, a corrupt index) fails every
// command that asks git anything.
Finding checkRepository(const Finding& git) {
  // The repository check itself goes through git, so without a working git it would only fail
  // again with a less useful message.
  if (git.level == Level::kFail)
    return fail("repository", "git cannot look at the checkout", "install git first");
  if (auto works = git::CheckRepository(); !works) {
    return fail("repository", works.error().message(), "do what git's message says, or fix the checkout");
  }
  return ok("repository", fmt::format("git works in {}", dir::SrcDir()));
}

Finding checkDepotTools() {
  // This path comes back even when no depot_tools was found anywhere, as the private location, so
  // its contents are tested again here.
  std::string dir = dir::GetDepotToolsPath();
  if (!exists(base::JoinPath(dir, std::string_view("gn")))) {
    return fail(
        "depot_tools", "depot_tools not found",
        "clone depot_tools into orvo/third_party/depot_tools, put it on PATH or set DEPOT_TOOLS_PATH");
  }
  // The search accepts the other places only with both programs present, so a checkout with gn
  // alone normally shows up here only at the private location.
  if (!exists(base::JoinPath(dir, std::string_view("gclient")))) {
    return fail("depot_tools", fmt::format("depot_tools at {} has gn but no gclient", dir),
                "use a complete depot_tools checkout");
  }
  return ok("depot_tools", fmt::format("depot_tools at {} (gn, gclient)", dir));
}

Finding checkConfig(const Result<const config::Config*>& cfg) {
  if (!cfg) return fail("config", fmt::format("orvo.yaml: {}", cfg.error().message()), "correct orvo.yaml");
  auto text = base::ReadRegularFile(config::LoadPath(), config::kMaxConfigBytes);
  // The configuration has already loaded at this point, so a second read that fails does not turn
  // the finding into a failure. The same holds when the key search returns an error.
  if (!text) return ok("config", "orvo.yaml valid");
  auto unknown = FindUnknownKeys(*text);
  if (!unknown || unknown->empty()) return ok("config", "orvo.yaml valid");
  std::vector<std::string> named, fixes;
  for (const auto& key : *unknown) {
    // The remedy names just the part after the last dot, while the message gives the full path:
    // "build.os.linux.gn_arg" becomes "gn_arg". A top-level key has no dot and is kept whole.
    std::string leaf =
        key.path.substr(key.path.rfind('.') == std::string::npos ? 0 : key.path.rfind('.') + 1);
    named.push_back(fmt::format("{} (line {}{})", key.path, key.line,
                                key.suggestion.empty() ? "" : ", did you mean " + key.suggestion + "?"));
    fixes.push_back(key.suggestion.empty() ? "remove " + leaf : "rename " + leaf + " to " + key.suggestion);
  }
  return fail("config", "orvo.yaml has keys that are ignored: " + firstFew(named), firstFew(fixes));
}

Finding checkChromiumVersion(const config::Config& cfg) {
  auto os = platform::GetTargetOS();
  if (!os) return warn("chromium_version", os.error().message(), "run on a supported OS");
  // The pinned version belongs to the build configuration of the target OS, so the OS must be
  // known first. Not knowing what is pinned is a warning; a checkout that cannot be read or
  // differs from the pin is a failure.
  auto build = config::GetBuildConfig(cfg, *os);
  if (!build)
    return warn("chromium_version", build.error().message(),
                fmt::format("add build.os.{} to orvo.yaml", *os));
  auto current = version::GetCurrentChromiumVersion();
  if (!current) {
    return fail("chromium_version",
                fmt::format("the checkout's Chromium version cannot be read: {}", current.error().message()),
                "run 'orvo sync' to fetch Chromium");
  }
  if (*current != build->ChromiumVersion) {
    return fail(
        "chromium_version",
        fmt::format("Chromium {} is checked out, orvo.yaml pins {}", *current, build->ChromiumVersion),
        "run 'orvo sync' to check out the pinned version");
  }
  return ok("chromium_version", fmt::format("Chromium {} checked out, as pinned", *current));
}

Finding checkPatchFolders(const config::Config& cfg) {
  std::string catalogue = patch::CatalogueDir(cfg);
  auto names = base::ReadDirNames(catalogue);
  std::vector<std::string> unread, fixes;
  const std::vector<std::string> folders = platformFolders();
  if (names) {
    for (const auto& name : *names) {
      // The match is exact, so a folder that differs from a known one only in case is reported as
      // unread.
      if (std::find(folders.begin(), folders.end(), name) != folders.end()) continue;
      // Plain files at the top level of the catalogue are passed over, since only a directory can
      // be an unread folder.
      if (!isDirectory(base::JoinPath(catalogue, name))) continue;
      // The name is appended without a separator, so the message relies on the configured patches
      // path ending in a slash.
      unread.push_back(cfg.Patches + name + "/");
      std::string meant = NearestName(name, folders);
      // NearestName compares in lower case; the folder names are not.
      for (const auto& folder : folders) {
        if (base::ToLower(folder) == meant) meant = folder;
      }
      fixes.push_back(meant.empty() ? "move the patches of " + name + "/ where the catalogue reads them"
                                    : "rename " + name + "/ to " + meant + "/");
    }
  }
  if (unread.empty()) return ok("patch_folders", "every folder under " + cfg.Patches + " is read");
  return fail("patch_folders", "folders the patch catalogue never reads: " + firstFew(unread),
              firstFew(fixes));
}

Finding checkPatchNames(const std::vector<patch::Info>& patches) {
  // Keeps a set of targets for each patch file name. Several patches for one target collapse into
  // one entry, so a clash needs two different targets. Both containers are sorted, which keeps the
  // order of the report stable between runs.
  std::map<std::string, std::set<std::string>> targetsByName;
  for (const auto& p : patches) {
    if (!p.File.empty()) targetsByName[patch::PatchFileName(p.File)].insert(p.File);
  }
  std::vector<std::string> clashes;
  for (const auto& [name, targets] : targetsByName) {
    if (targets.size() > 1) {
      clashes.push_back(
          fmt::format("{} ({})", name, base::JoinStrings({targets.begin(), targets.end()}, " and ")));
    }
  }
  if (clashes.empty()) return ok("patch_names", "every patch file name belongs to one target");
  return fail("patch_names", "targets that share one patch file name: " + firstFew(clashes),
              "keep the patches of such targets under names of their own; 'orvo patch generate' writes one "
              "over the other");
}

// Only a project with a patch policy gets this finding.
std::optional<Finding> checkPatchPolicy(const config::Config& cfg, const std::vector<patch::Info>& patches) {
  // Without a value RunChecks adds nothing to its list, not even an ok finding.
  if (cfg.PatchPolicy.empty()) return std::nullopt;
  std::vector<std::string> lacking;
  for (const auto& p : patches) {
    // The fields are looked up in the patch file itself, and those it lacks are listed in
    // parentheses after the patch's name.
    auto missing = patch::MissingPolicyFields(cfg.PatchPolicy, patch::PatchPath(cfg, p));
    if (!missing.empty())
      lacking.push_back(fmt::format("{} ({})", p.Patch, base::JoinStrings(missing, ", ")));
  }
  std::string required = base::JoinStrings(cfg.PatchPolicy, ", ");
  if (lacking.empty()) return ok("patch_policy", "every patch carries " + required);
  return warn("patch_policy", "patches without the fields patch_policy requires: " + firstFew(lacking),
              "add the fields (" + required +
                  ") to each patch's description: 'orvo patch create FILE --message \"Key: value\"'");
}

Finding checkPatchOverrides(const config::Config& cfg, const std::vector<patch::Info>& patches) {
  auto os = platform::GetTargetOS();
  // An unknown target OS does not end this check, unlike checkChromiumVersion: a
  // default-constructed OS value is passed on instead.
  auto overrides = override::GetApplicableOverrides(cfg, os ? *os : types::OS());
  if (!overrides)
    return warn("patch_overrides", overrides.error().message(), "make the overrides folder readable");
  std::set<std::string> written;
  // Both sides of the comparison are cleaned, so two spellings of one path, such as "a//b" and
  // "a/b", are recognised as the same file.
  for (const auto& o : *overrides) written.insert(base::Clean(o.Target));
  std::vector<std::string> both;
  for (const auto& p : patches) {
    if (!p.File.empty() && written.contains(base::Clean(p.File))) both.push_back(p.Patch + " on " + p.File);
  }
  if (both.empty()) return ok("patch_overrides", "no patch changes a file an override replaces");
  return fail("patch_overrides", "patches on files an override also writes: " + firstFew(both),
              "keep either the patch or the override: apply copies the override, then the patch fails on it");
}

Finding checkSymlinkSources(const config::Config& cfg) {
  std::vector<std::string> missing;
  for (const auto& rule : cfg.Symlinks) {
    std::string source = rule.Source;
    if (base::EndsWith(source, "/*")) source.resize(source.size() - 2);
    if (!exists(dir::GetOrvoPath(source))) missing.push_back(rule.Source);
  }
  if (missing.empty()) return ok("symlink_sources", "every symlink source exists");
  return fail("symlink_sources", "symlink sources that do not exist: " + firstFew(missing),
              "create them under orvo/ or remove their rules from orvo.yaml");
}

// Whether a git process works in this workspace: one whose current
// directory lies in it (Linux's /proc; elsewhere a lock younger than a few
// minutes counts as held).
bool gitRunning(const std::string& lock) {
  // Where /proc can be listed, the processes alone decide and the age of the lock is not looked
  // at.
  if (auto pids = base::ReadDirNames("/proc")) {
    const std::string& root = dir::ProjectRoot();
    for (const auto& pid : *pids) {
      // Process directories in /proc are named by number; entries such as "self" or "meminfo" are
      // skipped.
      if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
      // The kernel ends this name with a newline, hence the trimming. A process may also end
      // between the listing and this read, and is then skipped.
      auto comm = base::ReadWholeFile("/proc/" + pid + "/comm");
      if (!comm || base::TrimSpace(*comm) != "git") continue;
      std::error_code ec;
      // The link may be unreadable, for instance for another user's process. The error code keeps
      // that from throwing, and such a process does not count as working here.
      std::string cwd = std::filesystem::read_symlink("/proc/" + pid + "/cwd", ec).string();
      if (!ec && base::IsWithin(cwd, root)) return true;
    }
    return false;
  }
  struct stat st{};
  // A lock changed 299 seconds ago counts as held, one of 300 seconds does not. A lock that has
  // disappeared since the caller saw it counts as not held.
  return ::stat(lock.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime < 300;
}

Finding checkIndexLock() {
  std::string lock = base::JoinPath(git::GitDir(), std::string_view("index.lock"));
  if (!exists(lock)) return ok("index_lock", "no git lock left over");
  // Git creates index.lock while it rewrites the index and removes it afterwards. Deleting it
  // under a running git could damage the index, so removal is advised only when no such process is
  // found.
  if (gitRunning(lock)) return warn("index_lock", lock + " is held by a running git", "wait for it to end");
  return fail("index_lock", lock + " is left over and no git is running", "remove " + lock);
}

bool hasConflictMarkers(const std::string& path) {
  // Generated files of many megabytes are not what a patch targets.
  constexpr size_t kLargest = size_t{16} << 20;
  auto text = base::ReadRegularFile(path, kLargest);
  // A target that is missing or cannot be read within the limit of 16 MiB counts as having no
  // markers.
  if (!text) return false;
  for (std::string_view marker : {"<<<<<<< ", ">>>>>>> "}) {
    // A marker counts only at the start of a line. The first test covers the first line of the
    // file, and the search for a newline followed by the marker covers the others.
    if (base::StartsWith(*text, marker) || text->find("\n" + std::string(marker)) != std::string::npos)
      return true;
  }
  return false;
}

Finding checkPatchLeftovers(const std::vector<patch::Info>& patches) {
  // Several patches may change one file; the set makes sure it is read and reported once.
  std::set<std::string> targets;
  for (const auto& p : patches) {
    if (!p.File.empty()) targets.insert(p.File);
  }
  std::vector<std::string> found;
  for (const auto& target : targets) {
    // These are the suffixes the patch program gives to rejected hunks and backups. For a target
    // "a/b.cc" the names looked for are "a/b.cc.rej" and "a/b.cc.orig".
    for (const char* suffix : {".rej", ".orig"}) {
      if (exists(dir::GetSrcPath(target + suffix))) found.push_back(target + suffix);
    }
    if (hasConflictMarkers(dir::GetSrcPath(target))) found.push_back(target + " (conflict markers)");
  }
  if (found.empty()) return ok("patch_leftovers", "no rejects, backups or conflict markers at patch targets");
  return fail("patch_leftovers", "leftovers of a failed merge at patch targets: " + firstFew(found),
              "resolve the conflicts, then remove the .rej and .orig files");
}

// What the one judgement says of every patch for the target OS: one that
// cannot be used fails `orvo apply`; one whose target carries changes of
// its own stops it; an outdated one waits for a refresh.
Finding checkPatchStates(const config::Config& cfg, const std::vector<patch::Info>& patches) {
  auto os = platform::GetTargetOS();
  if (!os) return warn("patch_states", os.error().message(), "run on a supported OS");
  std::vector<patch::Info> applicable;
  // Patches for other systems are left out before judging, so their state does not affect the
  // finding.
  for (const auto& p : patches) {
    if (patch::AppliesTo(p, *os)) applicable.push_back(p);
  }
  auto checker = patch::CheckerFor(patch::kCommandEngine, cfg);
  // The checker receives the whole list before the first patch is judged, and the loop below then
  // uses that same checker for each of them.
  checker->Plan(applicable);
  std::vector<std::string> unusable, modified, outdated;
  for (const auto& p : applicable) {
    auto verdict = patch::Judge(cfg, p, *checker);
    if (!verdict) {
      // One failed judgement ends the check and drops what was collected so far, because the
      // advice then concerns the work tree and not a single patch.
      return fail("patch_states", "the patches cannot be judged: " + verdict.error().message(),
                  "make src/ a git work tree that git can read");
    }
    switch (verdict->state) {
      case patch::PatchState::kUnusable: unusable.push_back(p.Patch + " " + verdict->refusal); break;
      case patch::PatchState::kTargetModified: modified.push_back(p.File); break;
      case patch::PatchState::kOutdated:
      // A patch whose target is gone is counted with the outdated ones, so both lead to the advice
      // to refresh.
      case patch::PatchState::kTargetMissing: outdated.push_back(p.Patch); break;
      case patch::PatchState::kApplied:
      case patch::PatchState::kNotApplied: break;
    }
  }
  // Unusable patches take precedence: while there are some, modified targets and outdated patches
  // are not mentioned in the finding.
  if (!unusable.empty()) {
    return fail("patch_states", "patch files that cannot be used: " + firstFew(unusable),
                "make each again with 'orvo patch create <file>', or remove it");
  }
  std::vector<std::string> found, fixes;
  if (!modified.empty()) {
    // Each problem is added together with its remedy, so the two joined texts list them in the
    // same order.
    found.push_back("targets with changes of their own, where apply stops: " + firstFew(modified));
    fixes.emplace_back("commit, stash or revert those changes");
  }
  if (!outdated.empty()) {
    found.push_back("outdated patches: " + firstFew(outdated));
    fixes.emplace_back("run 'orvo patch refresh'");
  }
  if (!found.empty())
    return warn("patch_states", base::JoinStrings(found, "; "), base::JoinStrings(fixes, "; "));
  return ok("patch_states", fmt::format("every patch for {} is applied or applies", *os));
}

// The folders where the tool's temporary files lie.
std::vector<std::string> temporaryFolders(const config::Config& cfg) {
  // checkTemporaryFiles and Fix share this list, so a folder added here is both inspected and
  // cleaned. Folders are not searched recursively, which is why each patch folder and each entry
  // of out/ is listed by itself.
  std::vector<std::string> dirs = {dir::OrvoDir(), patch::CatalogueDir(cfg), git::GitDir()};
  for (const auto& f : platform::kPatchFolders)
    dirs.push_back(base::JoinPath(patch::CatalogueDir(cfg), f.folder));
  if (auto outs = base::ReadDirNames(dir::GetSrcPath("out"))) {
    // Entries of out/ are added without testing that they are directories; the callers skip
    // whatever cannot be listed.
    for (const auto& out : *outs) dirs.push_back(dir::GetSrcPath("out", out));
  }
  return dirs;
}

// Files the tool writes whole go through a temporary file of its own
// pattern beside them, which a killed run can leave behind; one whose
// process still runs is no leftover.
Finding checkTemporaryFiles(const config::Config& cfg) {
  std::vector<std::string> found;
  for (const auto& d : temporaryFolders(cfg)) {
    auto names = base::ReadDirNames(d);
    if (!names) continue;
    for (const auto& name : *names) {
      if (base::IsStaleTemporary(name)) {
        // Shown relative to src so that the folder can be recognised, or as the bare name when no
        // relative path can be formed.
        auto rel = base::Rel(dir::SrcDir(), base::JoinPath(d, name));
        found.push_back(rel ? *rel : name);
      }
    }
  }
  if (found.empty()) return ok("temporary_files", "no temporary files left by an interrupted run");
  return fail("temporary_files", "temporary files left by an interrupted run: " + firstFew(found),
              "remove them, or run 'orvo doctor --fix'");
}

// A refresh that left conflicts waits for --continue or --abort; until
// then its targets hold conflict markers.
Finding checkUnfinishedRefresh() {
  // The path of the saved state goes into the message, so the user can see which refresh record is
  // meant.
  if (!patch::RefreshUnfinished()) return ok("refresh", "no refresh waits to be finished");
  return fail(
      "refresh", "a patch refresh is unfinished (" + patch::RefreshStatePath() + ")",
      "resolve the conflicts and run 'orvo patch refresh --continue', or 'orvo patch refresh --abort'");
}

// An apply that was killed midway leaves its journal behind; the next
// apply puts the files it names back before it judges anything. One it
// refuses waits for the user.
Finding checkInterruptedApply() {
  if (!base::LookAt(patch::ApplyJournal::Path()).there) {
    return ok("apply_journal", "no interrupted apply");
  }
  // A journal that exists is a failure either way; this test decides the advice. One that is
  // refused can only be removed, while a usable one lets the files be put back.
  if (auto usable = patch::ApplyJournal::Check(); !usable) {
    return fail("apply_journal", usable.error().message(),
                "look at it, then remove it with 'orvo doctor --fix'");
  }
  return fail("apply_journal", "an orvo apply was interrupted (" + patch::ApplyJournal::Path() + ")",
              "run 'orvo apply' or 'orvo doctor --fix': the files of the interrupted run are put back");
}

// Translations the last rebranding could not keep with their messages:
// those locales show another message's translation, or English.
Finding checkTranslations() {
  auto state = rebrand::LoadState();
  // If the record cannot be loaded, it is unknown whether translations were lost, so the load
  // error itself becomes the warning.
  if (!state) {
    return warn("translations", state.error().message(), "remove it and run 'orvo replace' to record again");
  }
  if (state->issues.empty()) return ok("translations", "the rebranded messages keep their translations");
  std::vector<std::string> texts;
  for (const auto& issue : state->issues) texts.push_back(rebrand::IssueText(issue));
  return warn("translations",
              fmt::format("{} the rebranding could not keep matched: {}",
                          rebrand::Plural(texts.size(), "translation", "translations"), firstFew(texts)),
              "give the messages that now share an id distinct texts (or protect: the words that made them "
              "equal), then run 'orvo replace'");
}

}  // namespace

const char* LevelName(Level level) {
  switch (level) {
    case Level::kOk: return "ok";
    case Level::kWarn: return "warn";
    case Level::kFail: return "fail";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new level lacks its case.
  return "";
}

std::vector<Finding> RunChecks() {
  std::vector<Finding> findings = {checkGit()};
  // Relies on git's finding still being the last one in the list; a check inserted between these
  // two lines would hand over the wrong finding.
  findings.push_back(checkRepository(findings.back()));
  findings.push_back(checkDepotTools());
  auto cfg = config::Load();
  // Runs before the test below, so a configuration that does not load is reported with its own
  // error as well as with the warning that the workspace checks were left out.
  findings.push_back(checkConfig(cfg));
  if (!cfg) {
    findings.push_back(warn("workspace", "the checks of the workspace need a loadable orvo.yaml",
                            "correct orvo.yaml first"));
    return findings;
  }
  // The result holds a pointer: the first star takes it out, the second reaches the configuration.
  // This is valid only after the early return above.
  const config::Config& config = **cfg;
  // Loaded once and passed to the checks that need it. checkPatchStates still narrows the list to
  // the target OS itself.
  std::vector<patch::Info> patches = patch::GetApplicablePatches(config);
  findings.push_back(checkChromiumVersion(config));
  findings.push_back(checkPatchFolders(config));
  findings.push_back(checkPatchNames(patches));
  findings.push_back(checkPatchOverrides(config, patches));
  if (auto policy = checkPatchPolicy(config, patches)) findings.push_back(std::move(*policy));
  findings.push_back(checkSymlinkSources(config));
  findings.push_back(checkUnfinishedRefresh());
  findings.push_back(checkInterruptedApply());
  findings.push_back(checkIndexLock());
  findings.push_back(checkPatchLeftovers(patches));
  findings.push_back(checkPatchStates(config, patches));
  findings.push_back(checkTemporaryFiles(config));
  findings.push_back(checkTranslations());
  return findings;
}

// Returns one line of text for each kind of repair done, and an empty list when there was nothing
// to do. An error while handling the journal ends the function before temporary files are touched.
Result<std::vector<std::string>> Fix() {
  std::vector<std::string> done;
  if (base::LookAt(patch::ApplyJournal::Path()).there) {
    // Only a journal that passes its check is used to put files back. A refused one goes to
    // Discard instead, so its contents are not applied to the tree.
    if (auto usable = patch::ApplyJournal::Check(); !usable) {
      ORVO_TRY(patch::ApplyJournal::Discard());
      done.push_back(fmt::format("Removed the refused apply journal {}", patch::ApplyJournal::Path()));
    } else {
      ORVO_ASSIGN_OR_RETURN(int restored, patch::ApplyJournal::Repair());
      done.push_back(fmt::format("Repaired an interrupted run: {} files put back as they were", restored));
    }
  }
  auto cfg = config::Load();
  // The configuration is needed to know where the patch catalogue lies. Without it the temporary
  // files stay, but the work on the journal is still reported as done.
  if (!cfg) return done;
  int removed = 0;
  for (const auto& d : temporaryFolders(**cfg)) {
    auto names = base::ReadDirNames(d);
    if (!names) continue;
    for (const auto& name : *names) {
      std::string path = base::JoinPath(d, name);
      struct stat st{};
      // lstat does not follow links, so a link or directory that bears a temporary file's name is
      // left alone. The name is tested first, which spares a system call for ordinary files.
      if (!base::IsStaleTemporary(name) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // A file that cannot be deleted is not counted and does not stop the others from being
      // removed.
      if (::unlink(path.c_str()) == 0) ++removed;
    }
  }
  if (removed > 0)
    done.push_back(fmt::format("Removed {} temporary files left by interrupted runs", removed));
  return done;
}

}  // namespace orvo::doctor
