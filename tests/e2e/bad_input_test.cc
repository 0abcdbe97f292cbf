// Bad and hostile input, end to end: each case must end with the one clear
// line its failure is reported with (an "Error:" line, or the diagnostic the
// tool gives for that item), the right exit status, and a workspace whose
// every file, link and permission bit is as it was before the command.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/text_shape.h"
#include "support/tree_snapshot.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;

// The expected stderr: literal text with the placeholders {src} and {orvo}
// (the workspace's directories), {log} (a diagnostic line's date and time)
// and {any} (anything within the line). Matched by hand: std::regex recurses
// per character and cannot take the megabyte lines some cases print.
struct Piece {
  enum Kind { kText, kLog, kAny } kind;
  std::string text;
};

// Cuts the expected text into pieces. {src} and {orvo} are replaced at once and join the text
// around them, so "open {src}/a: {any}\n" gives three pieces: the text up to the blank, kAny, and
// the newline.
std::vector<Piece> Pieces(std::string expected, const Workspace& ws) {
  std::vector<Piece> pieces;
  std::string text;
  while (!expected.empty()) {
    size_t open = expected.find('{');
    size_t close = open == std::string::npos ? std::string::npos : expected.find('}', open);
    std::string name = close == std::string::npos ? "" : expected.substr(open + 1, close - open - 1);
    // A brace that opens none of the four names is literal text. What comes up to and including it
    // is moved over and the search goes on behind it, so the ${ORVO_UNSET_CPU:-value} of one
    // message survives. With no brace left, the rest is moved over whole and the loop ends.
    if (name != "src" && name != "orvo" && name != "log" && name != "any") {
      text += expected.substr(0, open == std::string::npos ? expected.size() : open + 1);
      expected.erase(0, open == std::string::npos ? expected.size() : open + 1);
      continue;
    }
    text += expected.substr(0, open);
    expected.erase(0, close + 1);
    if (name == "src" || name == "orvo") {
      text += name == "src" ? ws.src() : ws.orvo();
      continue;
    }
    // A placeholder ends the current text piece, which may be empty; an empty text matches without
    // consuming anything. The clear() is needed since a moved-from string has an unspecified
    // value.
    pieces.push_back({Piece::kText, std::move(text)});
    text.clear();
    pieces.push_back({name == "log" ? Piece::kLog : Piece::kAny, ""});
  }
  pieces.push_back({Piece::kText, std::move(text)});
  return pieces;
}

// Matches the pieces from index i on against the rest of stderr. With the pieces used up the rest
// must be empty, so surplus output fails the match. The recursion is as deep as there are pieces,
// not characters, and the views avoid copying the long lines.
bool MatchFrom(std::string_view err, const std::vector<Piece>& pieces, size_t i) {
  if (i == pieces.size()) return err.empty();
  const Piece& piece = pieces[i];
  switch (piece.kind) {
    case Piece::kText:
      return err.starts_with(piece.text) && MatchFrom(err.substr(piece.text.size()), pieces, i + 1);
    case Piece::kLog:
      // The length is tested first because substr(19) throws on a shorter view.
      return err.size() >= 19 && MatchesShape(err.substr(0, 19), "{date}") &&
             MatchFrom(err.substr(19), pieces, i + 1);
    case Piece::kAny:
      // Tries the shortest stretch first and grows it until the rest matches. The position of a
      // newline is still tried, as the next piece may begin with it, but the stretch cannot go
      // past it. For "ab\ncd" the stretches tried are nothing, a and ab.
      for (size_t n = 0; n <= err.size(); ++n) {
        if (MatchFrom(err.substr(n), pieces, i + 1)) return true;
        if (n < err.size() && err[n] == '\n') break;
      }
      return false;
  }
  return false;
}

bool StderrMatches(const std::string& err, const std::string& expected, const Workspace& ws) {
  return MatchFrom(err, Pieces(expected, ws), 0);
}

// A file system user other than the owner of everything: as root, the
// permission bits these cases rely on mean nothing, so orvo then runs as
// "nobody" over a workspace handed to that user.
constexpr uid_t kNobody = 65534;

// Without root the permission bits already hold and no change of user is needed; with root,
// setpriv has to be there. The test body skips a case that needs it otherwise.
bool CanRunAsNobody() { return ::geteuid() != 0 || fs::exists("/usr/bin/setpriv"); }

// Hands the workspace (and the directories above it, for search) to nobody.
void HandToNobody(const Workspace& ws) {
  if (::geteuid() != 0) return;
  Shell(fmt::format("chown -R {0}:{0} '{1}' '{2}' && chmod 0755 '{3}'", kNobody, ws.root(), ws.home(),
                    fs::path(ws.root()).parent_path().string()));
}

RunResult RunAsNobody(const Workspace& ws, const std::vector<std::string>& args, RunOptions options) {
  if (::geteuid() != 0) return ws.Run(args, options);
  // --clear-groups drops root's supplementary groups, which could otherwise still grant access,
  // and -- ends setpriv's own options, so that arguments such as --force reach orvo.
  std::vector<std::string> wrapped = {fmt::format("--reuid={}", kNobody), fmt::format("--regid={}", kNobody),
                                      "--clear-groups", "--", OrvoBinary()};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  options.program = "/usr/bin/setpriv";
  return ws.Run(wrapped, options);
}

// One row of the table. The rows are filled by position, so a new field belongs at the end, with a
// default, or the values in Cases() shift.
struct Case {
  std::string name;
  // Makes the bad input; runs before the tree is recorded.
  std::function<void(Workspace&)> setup;
  std::vector<std::string> args;
  std::string cwd = "src";
  std::vector<std::string> env;
  int status = 1;
  std::string err;  // see StderrMatches
  bool as_nobody = false;
};

std::string NestedConfig(int depth) {
  // Depth 3 gives [[[]]] as the value of v. That value is on the third line, the one the expected
  // error names.
  return "project: {name: x}\ngn_args:\n  v: " + std::string(static_cast<size_t>(depth), '[') +
         std::string(static_cast<size_t>(depth), ']') + "\n";
}

std::string AliasBomb() {
  std::string text = "project: {name: x}\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    text += fmt::format("a{0}: &a{0} [", i);
    for (int j = 0; j < 10; ++j) text += fmt::format("{}*a{}", j ? ", " : "", i - 1);
    text += "]\n";
  }
  return text + "gn_args: {v: *a9}\n";
}

// A patch of chrome/app/main.cc whose added line is longer than 64 KiB
// (minified code, generated tables): read whole, like any other.
std::string LongLinePatch() {
  // The added line has 70 * 1024 = 71680 letters, above 64 KiB = 65536. The hunk header says one
  // line before and two after, which matches the one context line and the one added line.
  return "diff --git a/chrome/app/main.cc b/chrome/app/main.cc\n"
         "--- a/chrome/app/main.cc\n"
         "+++ b/chrome/app/main.cc\n"
         "@@ -1 +1,2 @@\n"
         " int main() {}\n"
         "+// " +
         std::string(size_t{70} * 1024, 'x') + "\n";
}

constexpr std::string_view kConfigError =
    "Error: orvo.yaml config is required. Run 'orvo init' first or check config path: ";

// The list is complete before the first test runs, whereas the setup lambdas run later, one per
// test, after this function has returned. What they need from here they must therefore capture by
// value, as built_before and line are below.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"malformed YAML",
                   [](Workspace& ws) { ws.WriteConfig("project:\n  name: [orvo\nbuild: {}\n"); },
                   {"apply"},
                   "src",
                   {},
                   1,
                   std::string(kConfigError) + "failed to parse config file: yaml: line 3: {any}\n"});
  // 100000 levels against a limit of 256. Code that recursed once per level with no limit could
  // exhaust the stack, so the case also shows that the run ends with an error and not with a
  // crash.
  cases.push_back({"deep nesting",
                   [](Workspace& ws) { ws.WriteConfig(NestedConfig(100000)); },
                   {"apply"},
                   "src",
                   {},
                   1,
                   std::string(kConfigError) +
                       "failed to parse config file: yaml: line 3: document nests deeper than 256 levels\n"});
  // The value is 1 << 20 = 1048576 digits long, and the error repeats it whole, so the expected
  // text is over a megabyte.
  cases.push_back({"huge scalar",
                   [](Workspace& ws) {
                     ws.WriteConfig(
                         "project: {name: x}\nbuild:\n  os:\n    linux:\n      chromium_version: " +
                         std::string(1 << 20, '9') + "\n      orvo_version: 1.2.3.4\n");
                   },
                   {"apply"},
                   "src",
                   {},
                   1,
                   std::string(kConfigError) + "config validation failed: invalid chromium_version format: " +
                       std::string(1 << 20, '9') + " (expected: X.Y.Z.W)\n"});
  cases.push_back({"aliases that expand",
                   [](Workspace& ws) { ws.WriteConfig(AliasBomb()); },
                   {"apply"},
                   "src",
                   {},
                   1,
                   std::string(kConfigError) +
                       "failed to parse config file: yaml: line 7: document contains excessive aliasing\n"});
  cases.push_back({"bytes that are no UTF-8",
                   [](Workspace& ws) { ws.WriteConfig("project:\n  name: orvo\xff\xfe\n"); },
                   {"override", "list"},
                   "src",
                   {},
                   1,
                   "Error: failed to load configuration: failed to parse config file: "
                   "yaml: line 2: invalid UTF-8 in a scalar\n"});
  // The file has to be removed first, since a directory cannot be made where a file stands. On
  // Linux a directory can be opened for reading and the read then fails, hence read and not open
  // in the message.
  cases.push_back({"a directory instead of orvo.yaml",
                   [](Workspace& ws) {
                     fs::remove(ws.orvo() + "/orvo.yaml");
                     fs::create_directories(ws.orvo() + "/orvo.yaml/inside");
                   },
                   {"run", "release"},
                   "src",
                   {},
                   1,
                   "Error: failed to load configuration: failed to read config file: "
                   "read {orvo}/orvo.yaml: is a directory\n"});
  // A case that must succeed, with status 0 and nothing on stderr. It belongs in this table
  // because a reader with a line limit of 64 KiB would refuse the patch.
  cases.push_back({"patch line longer than 64 KiB",
                   [](Workspace& ws) {
                     ws.Write("chrome/app/main.cc", "int main() {}\n");
                     ws.CommitAll();
                     ws.Write("orvo/patches/long.patch", LongLinePatch());
                   },
                   {"patch", "validate"},
                   "src",
                   {},
                   0,
                   ""});
  cases.push_back({"binary patch",
                   [](Workspace& ws) {
                     ws.Write("orvo/patches/logo.patch",
                              "diff --git a/logo.png b/logo.png\n"
                              "index 1234567..89abcde 100644\n"
                              "Binary files a/logo.png and b/logo.png differ\n");
                   },
                   {"patch", "validate"},
                   "src",
                   {},
                   1,
                   "Error: validation failed: 1 invalid patches\n"});
  // There is no setup, so the file is missing. The name must come back byte for byte, with its
  // blanks and its invalid UTF-8 unchanged.
  cases.push_back({"patch file named with blanks and bytes that are no UTF-8, missing",
                   nullptr,
                   {"patch", "apply", "my patches/caf\xe9 \xff.patch"},
                   "src",
                   {},
                   1,
                   "Error: patch file not found: my patches/caf\xe9 \xff.patch\n"});
  cases.push_back({"unreadable overrides directory",
                   [](Workspace& ws) {
                     ws.Write("orvo/overrides/chrome/logo.png", "logo");
                     fs::permissions(ws.orvo() + "/overrides/chrome", fs::perms::none);
                   },
                   {"apply"},
                   "src",
                   {},
                   1,
                   "Error: failed to apply file overrides: failed to discover overrides: "
                   "open {orvo}/overrides/chrome: permission denied\n",
                   /*as_nobody=*/true});
  // The read-only file is committed, so it matches git's version and is not taken for an edit of
  // the user's. What is left to fail is opening it for writing.
  cases.push_back(
      {"read-only override target",
       [](Workspace& ws) {
         ws.Write("chrome/logo.png", "chromium logo", 0444);
         ws.CommitAll();
         ws.Write("orvo/overrides/chrome/logo.png", "orvo logo");
       },
       {"override", "apply"},
       "src",
       {},
       1,
       "Error: failed to apply overrides: failed to apply override overrides/chrome/logo.png -> "
       "chrome/logo.png: failed to write target file: open {src}/chrome/logo.png: permission denied\n",
       /*as_nobody=*/true});
  // The link names itself, so it is found as an entry of the tree but cannot be opened. Discovery
  // therefore succeeds, and the error comes from reading that one source.
  cases.push_back({"symlink loop inside the overrides tree",
                   [](Workspace& ws) {
                     fs::create_directories(ws.orvo() + "/overrides/content");
                     fs::create_symlink("loop", ws.orvo() + "/overrides/content/loop");
                   },
                   {"override", "apply"},
                   "src",
                   {},
                   1,
                   "Error: failed to apply overrides: failed to apply override overrides/content/loop -> "
                   "content/loop: failed to read source file: open {orvo}/overrides/content/loop: "
                   "too many levels of symbolic links\n"});
  // From src/, the first .. leads to the workspace root and the second above it, to the directory
  // that {any} stands for. The source exists, so it is not the reason for the refusal, and --force
  // does not lift it.
  cases.push_back({"symlink rule whose target escapes src/",
                   [](Workspace& ws) {
                     ws.WriteConfig(std::string(kMinimalConfig) +
                                    "symlinks:\n  - source: components/x\n    target: ../../outside\n");
                     ws.Write("orvo/components/x/BUILD.gn", "");
                   },
                   {"apply", "--force"},
                   "src",
                   {},
                   1,
                   "Error: failed to apply symlinks: refusing symlink rule components/x -> ../../outside: "
                   "target {any}/outside is not inside the src directory\n"});
  // Leaves the program with read and write for its owner and no execute bit. Even root cannot
  // execute a file that has none, so this case needs no change of user.
  cases.push_back({"depot_tools program that is not executable",
                   [](Workspace& ws) {
                     std::string gn = ws.AddDepotTool("gn", "exit 0");
                     fs::permissions(gn, fs::perms::owner_read | fs::perms::owner_write);
                   },
                   {"depot", "gn", "gen", "out/Release"},
                   "src",
                   {},
                   1,
                   "Error: failed to execute gn: fork/exec {orvo}/third_party/depot_tools/gn: "
                   "permission denied\n"});
  // The setup makes a patch that would apply: it takes the diff from git and then checks the old
  // text out again. PATH is changed for orvo's run and not for the setup, which needs git.
  cases.push_back({"git missing from PATH",
                   [](Workspace& ws) {
                     ws.Write("chrome/app/main.cc", "int main() {}\n");
                     ws.CommitAll();
                     ws.Write("chrome/app/main.cc", "int main() { return 0; }\n");
                     std::string diff = ws.Git({"diff", "chrome/app/main.cc"});
                     ws.Git({"checkout", "--", "chrome/app/main.cc"});
                     ws.Write("orvo/patches/chrome_app_main.cc.patch", diff);
                   },
                   {"apply"},
                   "src",
                   {"PATH=/nonexistent"},
                   1,
                   "Error: failed to start git: exec: \"git\": executable file not found in $PATH\n"});
  cases.push_back({"patch create of a directory",
                   [](Workspace& ws) {
                     ws.Write("chrome/app/main.cc", "int main() {}\n");
                     ws.CommitAll();
                     ws.Write("chrome/app/main.cc", "int main() { return 0; }\n");
                   },
                   {"patch", "create", "chrome"},
                   "src",
                   {},
                   1,
                   "Error: cannot create a patch for a directory: chrome (resolved to: {src}/chrome)\n"});
  // git diff has an option --output=file. Were the name passed as an option, git would write to
  // BUILD.gn, and the tree comparison would show it. The leading ./ keeps the argument from
  // looking like a flag of orvo's own and is gone from the name in the message.
  cases.push_back({"file named like a git option",
                   [](Workspace& ws) {
                     ws.Write("--output=BUILD.gn", "unchanged\n");
                     ws.CommitAll();
                   },
                   {"patch", "create", "./--output=BUILD.gn"},
                   "src",
                   {},
                   1,
                   "Error: no modifications found for: --output=BUILD.gn\n"});
  // The patch removes int main(void) {}, a line that the committed file does not have. The target
  // carries no local edit, so the patch counts as outdated and the target not as modified.
  cases.push_back({"outdated patch",
                   [](Workspace& ws) {
                     ws.Write("chrome/app/main.cc", "int main() {}\n");
                     ws.CommitAll();
                     ws.Write("orvo/patches/chrome_app_main.cc.patch",
                              "--- a/chrome/app/main.cc\n+++ b/chrome/app/main.cc\n"
                              "@@ -1 +1 @@\n-int main(void) {}\n+int main() { return 0; }\n");
                   },
                   {"apply"},
                   "src",
                   {},
                   1,
                   "Error: failed to apply patches: outdated patch orvo/patches/chrome_app_main.cc.patch "
                   "was not applied\n"});
  // Inside a hunk a line begins with a blank, a plus, a minus or a backslash. The text int main,
  // on the fourth line of the patch, does not.
  cases.push_back(
      {"corrupt patch",
       [](Workspace& ws) {
         ws.Write("chrome/app/main.cc", "int main() {}\n");
         ws.CommitAll();
         ws.Write("orvo/patches/broken.patch",
                  "--- a/chrome/app/main.cc\n+++ b/chrome/app/main.cc\n@@ -1 +1 @@\nint main\n");
       },
       {"apply"},
       "src",
       {},
       1,
       "Error: failed to apply patches: patch file orvo/patches/broken.patch is not a valid patch: "
       "corrupt patch at line 4\n"});
  cases.push_back({"binary patch without its data",
                   [](Workspace& ws) {
                     ws.Write("orvo/patches/logo.patch",
                              "diff --git a/logo.png b/logo.png\n"
                              "index 1234567..89abcde 100644\n"
                              "Binary files a/logo.png and b/logo.png differ\n");
                   },
                   {"patch", "apply"},
                   "src",
                   {},
                   1,
                   "Error: outdated patch orvo/patches/logo.patch was not applied\n"});
  cases.push_back({"patch naming a path outside the tree",
                   [](Workspace& ws) {
                     ws.Write("orvo/patches/escape.patch",
                              "--- a/../outside.txt\n+++ b/../outside.txt\n@@ -1 +1 @@\n-a\n+b\n");
                   },
                   {"apply"},
                   "src",
                   {},
                   1,
                   "Error: failed to apply patches: patch file orvo/patches/escape.patch is unsafe: it names "
                   "../outside.txt, a path through '..'\n"});
  // Writing a file below dir.patch makes dir.patch a directory whose name ends like a patch's. Two
  // lines are expected here: a diagnostic with its date and time from the attempt to read it, then
  // the error that ends the run.
  cases.push_back({"directory named like a patch",
                   [](Workspace& ws) { ws.Write("orvo/patches/dir.patch/inside", ""); },
                   {"apply"},
                   "src",
                   {},
                   1,
                   "{log} Failed to extract files from patch: read {orvo}/patches/dir.patch: is a directory\n"
                   "Error: failed to apply patches: patch file orvo/patches/dir.patch is a directory\n"});
  cases.push_back({"patch generate that cannot write a patch",
                   [](Workspace& ws) {
                     ws.Write("chrome/app/main.cc", "int main() {}\n");
                     ws.CommitAll();
                     ws.Write("chrome/app/main.cc", "int main() { return 0; }\n");
                     ws.Write("orvo/patches/chrome_app_main.cc.patch/inside", "in the way\n");
                   },
                   {"patch", "generate"},
                   "src",
                   {},
                   1,
                   "Error: failed to create patches for: chrome/app/main.cc\n"});
  cases.push_back({"init over a .gclient of the user's own",
                   [](Workspace& ws) {
                     WriteFile(ws.root() + "/.gclient",
                               "solutions = [{\"name\": \"src\"}]\ncache_dir = \"/var/cache/git\"\n");
                   },
                   {"init", "--chromium-only"},
                   "",
                   {},
                   1,
                   "Error: {any}/.gclient already exists and differs from the one orvo init writes; "
                   "use --force to overwrite it\n"});
  cases.push_back(
      {"misspelt apply step",
       nullptr,
       {"apply", "--steps", "symlinks,patchs"},
       "src",
       {},
       1,
       "Error: unknown step \"patchs\" in --steps (valid steps: symlinks, overrides, patches, replacements)\n"});
  cases.push_back({"misspelt patch subcommand",
                   nullptr,
                   {"patch", "stauts"},
                   "src",
                   {},
                   1,
                   "Error: unknown command \"stauts\" for \"orvo patch\"\n\nDid you mean this?\n\tstatus\n\n"
                   "Run 'orvo patch --help' for usage.\n"});
  cases.push_back({"override subcommand that does not exist",
                   nullptr,
                   {"override", "create", "foo"},
                   "src",
                   {},
                   1,
                   "Error: unknown command \"create\" for \"orvo override\"\n"
                   "Run 'orvo override --help' for usage.\n"});
  cases.push_back({"sync that leaves the checkout at another version",
                   [](Workspace& ws) {
                     // The pin in the form the rewrite writes, so that the
                     // rollback gives back the very same bytes.
                     ws.WriteConfig(
                         "build:\n    os:\n        linux:\n            chromium_version: 140.0.7339.80\n"
                         "            orvo_version: 1.2.3.4\nproject:\n    name: orvo-test\n");
                     // gclient reports success but moves nothing, so its exit status alone cannot
                     // tell that the sync failed. orvo has to look at the version of the checkout
                     // afterwards and, finding 140 instead of 141, fail and take the new pin back.
                     ws.AddDepotTool("gclient", "exit 0");
                     ws.CommitAll("gclient that changes nothing");
                   },
                   {"sync", "--version=141.0.7390.54"},
                   "src",
                   {},
                   1,
                   "Error: failed to sync Chromium: checkout is at 140.0.7339.80 after gclient sync, "
                   "expected 141.0.7390.54\n"});
  // A build's variant names a directory under src/out that --clean removes:
  // anything but one plain name is refused before a file is touched.
  const std::string variant_rule =
      ": a variant is one plain name, without \"/\" or \"\\\" and not \".\" or \"..\"\n";
  // Gives --clean and the later steps something to spoil: an object file of an earlier build and a
  // VERSION with other numbers. If the build got past its check, a removed or rewritten file would
  // show in the tree comparison.
  auto built_before = [](Workspace& ws) {
    ws.AddRecordingTool("gn");
    ws.AddRecordingTool("autoninja");
    ws.Write("out/Release/obj/main.o", "object");
    ws.Write("orvo/VERSION", "MAJOR=9\nMINOR=9\nBUILD=9\nPATCH=9");
  };
  // The first value is the command line, the second the variant as the error quotes it. Escapes
  // apply there, so the single backslash of the last name is printed as two. That row also shows
  // that a dry run refuses the name too.
  const std::pair<std::vector<std::string>, std::string> variants[] = {
      {{"build", "../..", "--clean"}, "\"../..\""},
      {{"build", ".", "--clean"}, "\".\""},
      {{"build", "..", "--clean"}, "\"..\""},
      {{"build", "", "--clean"}, "\"\""},
      {{"build", "Release/obj", "--clean"}, "\"Release/obj\""},
      {{"build", "a\\b", "--dry-run"}, "\"a\\\\b\""},
  };
  for (const auto& [args, quoted] : variants) {
    cases.push_back({"variant " + quoted,
                     built_before,
                     args,
                     "src",
                     {},
                     1,
                     "Error: invalid variant " + quoted + variant_rule});
  }
  // GN has no null and no fractions: refused with the key, before the
  // output directory, the version file or args.gn is touched.
  const std::pair<std::string, std::string> gn_values[] = {
      {"ratio: 2.5", "\"ratio\": 2.5 is a floating-point number"},
      {"big: .inf", "\"big\": +Inf is a floating-point number"},
      {"nothing: ~", "\"nothing\": it has no value"},
      {"tags: [a, ~]", "\"tags[1]\": it has no value"},
  };
  for (const auto& [line, error] : gn_values) {
    cases.push_back({"GN argument " + line,
                     [built_before, line](Workspace& ws) {
                       built_before(ws);
                       // The eight blanks make the line one more entry of the block that
                       // kMinimalConfig ends in, its GN arguments. A change to that text's last
                       // lines or indentation would break these rows.
                       ws.WriteConfig(std::string(kMinimalConfig) + "        " + line + "\n");
                     },
                     {"build", "release", "--clean"},
                     "src",
                     {},
                     1,
                     "Error: failed to write GN args: invalid GN argument value for " + error +
                         ", which GN cannot read\n"});
  }
  // The user's work in the way: refused before anything is written.
  cases.push_back(
      {"override over an uncommitted edit",
       [](Workspace& ws) {
         // chrome/logo.png has an edit, while other.png has nothing in its way. Since the whole
         // tree is compared, the case also shows that other.png is not written before the refusal.
         ws.Write("chrome/logo.png", "chromium logo");
         ws.CommitAll();
         ws.Write("chrome/logo.png", "my logo");
         ws.Write("orvo/overrides/chrome/logo.png", "orvo logo");
         ws.Write("orvo/overrides/chrome/other.png", "orvo other");
       },
       {"apply"},
       "src",
       {},
       1,
       "Error: failed to apply file overrides: refusing to overwrite chrome/logo.png: it holds "
       "content of its own that is neither git's version nor the override (use --force to replace "
       "it; `orvo override revert` then puts it back)\n"});
  cases.push_back(
      {"forced link over a directory with files",
       [](Workspace& ws) {
         ws.WriteConfig(std::string(kMinimalConfig) +
                        "symlinks:\n  - source: components/x\n    target: chrome/x\n");
         ws.Write("orvo/components/x/BUILD.gn", "");
         ws.Write("chrome/x/mine.cc", "precious\n");
       },
       {"apply", "--force"},
       "src",
       {},
       1,
       "Error: failed to apply symlinks: failed to create symlink components/x -> chrome/x: target "
       "is a directory that is not empty (--force replaces only files, links and empty "
       "directories): {src}/chrome/x\n"});
  cases.push_back(
      {"patch create of a binary file",
       [](Workspace& ws) {
         // The length is passed because the bytes contain zeros, at which a plain C string would
         // end: 0x89, P, N, G, 0 and 0 make six. The zeros also make git treat the file as binary,
         // and the one byte changed below makes it a modified file.
         ws.Write("chrome/logo.png", std::string("\x89PNG\0\0", 6));
         ws.CommitAll();
         ws.Write("chrome/logo.png", std::string("\x89PNG\0\1", 6));
       },
       {"patch", "create", "chrome/logo.png"},
       "src",
       {},
       1,
       "Error: cannot create a patch for chrome/logo.png: it is a binary file, which a patch cannot "
       "carry; an override replaces such a file whole\n"});
  cases.push_back({"patch create over the patch of another file",
                   [](Workspace& ws) {
                     // Slashes turn into underscores in the patch's name, so chrome/x/y.cc and
                     // chrome/x_y.cc both lead to chrome_x_y.cc.patch. The existing patch holds
                     // the change of the second and must not be overwritten with that of the
                     // first.
                     ws.Write("chrome/x/y.cc", "one\n");
                     ws.CommitAll();
                     ws.Write("chrome/x/y.cc", "two\n");
                     ws.Write("orvo/patches/chrome_x_y.cc.patch",
                              "--- a/chrome/x_y.cc\n+++ b/chrome/x_y.cc\n@@ -1 +1 @@\n-a\n+b\n");
                   },
                   {"patch", "create", "chrome/x/y.cc"},
                   "src",
                   {},
                   1,
                   "Error: patch orvo/patches/chrome_x_y.cc.patch holds the change of chrome/x_y.cc, not of "
                   "chrome/x/y.cc; rename it (any name ending in .patch keeps it in the catalogue) and run "
                   "again\n"});
  cases.push_back(
      {"GN argument naming an unset variable",
       [built_before](Workspace& ws) {
         built_before(ws);
         ws.WriteConfig(std::string(kMinimalConfig) + "        cpu: ${ORVO_UNSET_CPU}\n");
       },
       {"build", "release", "--clean"},
       "src",
       {},
       1,
       "Error: failed to generate GN args: GN argument cpu names the environment variable "
       "ORVO_UNSET_CPU, which is not set (write ${ORVO_UNSET_CPU:-value} to give it a default)\n"});
  cases.push_back({"negative number of jobs",
                   built_before,
                   {"build", "release", "-j", "-5", "--clean"},
                   "src",
                   {},
                   1,
                   "Error: invalid value -5 for --jobs: the number of parallel jobs must be positive (0, the "
                   "default, lets autoninja choose)\n"});
  cases.push_back({"run of a variant outside src/out",
                   nullptr,
                   {"run", "../../x"},
                   "src",
                   {},
                   1,
                   "Error: invalid variant \"../../x\"" + variant_rule});
  return cases;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<Case> {};

TEST_P(BadInputTest, OneClearLineAndNothingChanged) {
  const Case& c = GetParam();
  if (c.as_nobody && !CanRunAsNobody()) GTEST_SKIP() << "needs setpriv to drop root's rights";
  Workspace ws;
  if (c.setup) c.setup(ws);
  if (c.as_nobody) HandToNobody(ws);
  // Recorded after the setup and the change of owner, since both alter the tree; from here on a
  // difference is due to orvo's run.
  TreeSnapshot before = SnapshotTree(ws.root());

  RunOptions options;
  options.cwd = c.cwd;
  options.env = c.env;
  RunResult run = c.as_nobody ? RunAsNobody(ws, c.args, options) : ws.Run(c.args, options);

  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_TRUE(StderrMatches(run.err, c.err, ws)) << "stderr:\n" << run.err.substr(0, 2000);
  EXPECT_EQ(TreeDifferences(before, SnapshotTree(ws.root())), "");
}

// A test name may hold letters, digits and underscores, so other characters become underscores.
// The names must remain distinct: variant "." and variant ".." differ just by ending in four and
// five underscores. The cast is needed because isalnum is undefined for negative values.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char c : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Names with blanks and bytes that are no UTF-8 are just names: copied,
// linked and patched like any other, never split or refused.
TEST(UnusualFileNamesTest, OverridesLinksAndPatchesTakeThemAsTheyAre) {
  const std::string odd = "dir with space/caf\xe9 \xff.txt";
  Workspace ws(std::string(kMinimalConfig) +
               "symlinks:\n  - source: \"comp onent\"\n    target: \"linked here\"\n");
  ws.Write("orvo/overrides/" + odd, "override bytes");
  ws.Write("orvo/comp onent/BUILD.gn", "");
  // The patch file's own path may hold anything.
  ws.Write("chrome/main.cc", "one\n");
  ws.CommitAll();
  ws.Write("chrome/main.cc", "two\n");
  std::string diff = ws.Git({"diff", "chrome/main.cc"});
  ws.Git({"checkout", "--", "chrome/main.cc"});
  ws.Write("orvo/my patches/x y \xff.patch", diff);

  // Patches are left out here: the patch file lies in a directory of its own and is applied by its
  // path below.
  RunResult apply = ws.Run({"apply", "--steps", "symlinks,overrides"}, Options("src"));
  ASSERT_EQ(apply.status, 0) << apply.err;
  EXPECT_EQ(ws.Read(odd), "override bytes");
  EXPECT_EQ(fs::read_symlink(ws.src() + "/linked here").string(), ws.orvo() + "/comp onent");

  RunResult patch = ws.Run({"patch", "apply", "orvo/my patches/x y \xff.patch"}, Options("src"));
  ASSERT_EQ(patch.status, 0) << patch.err;
  EXPECT_EQ(ws.Read("chrome/main.cc"), "two\n");
}

// A release service that answers with a body of unbounded length: no
// Content-Length, bytes until the client gives up.
class EndlessServer {
 public:
  // The zeroed address asks for port 0, so the kernel picks a free one, which getsockname then
  // reads back. The socket listens before the thread starts, so a client that connects early waits
  // in the queue and is not refused.
  EndlessServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 4) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting the socket down wakes an accept that is still waiting, so that Serve returns and join
  // cannot hang when no client has come.
  ~EndlessServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    thread_.join();
  }
  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // Serves one client and ends. The head gives no length and the body starts as a JSON array
  // followed by blanks, so neither a declared size nor a syntax error gives the client a reason to
  // stop before its own limit.
  void Serve() {
    int client = ::accept(listen_fd_, nullptr, nullptr);
    if (client < 0) return;
    char request[4096];
    (void)::recv(client, request, sizeof request, 0);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[";
    std::string chunk(1 << 16, ' ');
    // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE, which
    // would end the test program. The client is expected to hang up at its limit, and the sending
    // loop stops then.
    bool ok = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    // 64 MiB at most, so a client that never stops cannot hang the test.
    for (int i = 0; ok && i < 1024; ++i) ok = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
    ::close(client);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

constexpr std::string_view kFetchError =
    "Error: failed to get latest Chromium version: failed to fetch latest stable release: GET "
    "http://127.0.0.1:{any}/fetch_releases?channel=Stable&platform=Linux&num=10&offset=0: ";

class BadReleaseServiceTest : public ::testing::Test {
 protected:
  // `orvo sync --version=latest` against `service`: the answer is judged
  // before anything is written, so the workspace must stay as it was.
  void ExpectRefused(const std::string& service, const std::string& err, std::vector<std::string> env = {}) {
    TreeSnapshot before = SnapshotTree(ws_.root());
    // The proxy variables are overridden so that one set on the machine cannot come between orvo
    // and the loopback server.
    env.insert(env.end(), {"ORVO_RELEASE_SERVICE_URL=" + service,
                           "http_proxy=", "HTTP_PROXY=", "all_proxy=", "ALL_PROXY="});
    RunResult run = ws_.Run({"sync", "--version=latest"}, Options("src", std::move(env)));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(StderrMatches(run.err, err, ws_)) << "stderr:\n" << run.err;
    EXPECT_EQ(TreeDifferences(before, SnapshotTree(ws_.root())), "");
  }

  Workspace ws_;
};

TEST_F(BadReleaseServiceTest, HugeAnswerWithoutALength) {
  EndlessServer service;
  // 8 MiB are 128 of the server's 64 KiB chunks, while it would send up to 1024 of them.
  ExpectRefused(service.BaseURL(), std::string(kFetchError) + "the answer is larger than 8 MiB\n");
}

TEST_F(BadReleaseServiceTest, AnswerThatIsNoJSON) {
  HttpServer service({.content_type = "text/html", .body = "<html><body>Moved</body></html>"});
  ExpectRefused(service.BaseURL(),
                "Error: failed to get latest Chromium version: failed to decode latest stable release: "
                "parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
                "last read: '<'\n");
}

// The request's time limit (30 s, cut short here) runs out before the
// answer comes.
TEST_F(BadReleaseServiceTest, ServiceThatNeverAnswers) {
  HttpServer service({.body = "[]", .delay = std::chrono::seconds(60)});
  // The server waits 60 s against a limit of 300 ms, so a run that ignored the limit would show.
  // The time in the message varies and is left to {any}.
  ExpectRefused(service.BaseURL(), std::string(kFetchError) + "Operation timed out after {any}\n",
                {"ORVO_RELEASE_TIME_LIMIT_MS=300"});
}

// Writes that run out of space: on a small tmpfs mounted for the test, each
// file being replaced keeps its old content and no temporary file is left.
class FullDiskTest : public ::testing::Test {
 protected:
  // TearDown also runs after a skip in here, so the members it uses must be valid at each way out:
  // ws_ stays empty and mounted_ false until the mount exists.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    mount_ = temp_.Path("small");
    fs::create_directories(mount_);
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
    // The workspace's TempDir goes where TMPDIR points.
    const char* old = std::getenv("TMPDIR");
    // Copied, since the setenv below may invalidate the pointer that getenv returned.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", mount_.c_str(), 1);
    // TMPDIR is changed just for this construction: the workspace lands on the small mount, while
    // later temporary directories go to the usual place.
    ws_.emplace(kConfig);
    if (saved) {
      ::setenv("TMPDIR", saved->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    ws_->AddRecordingTool("gn");
    ws_->AddRecordingTool("autoninja");
    ws_->AddRecordingTool("gclient");
    ws_->CommitAll("depot_tools");
  }

  void TearDown() override {
    // The workspace lives on the mount and has to go first. MNT_DETACH lets the unmount succeed
    // even if something still has a file open there.
    ws_.reset();
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }

  // Fills the file system, then frees `leave` bytes.
  void FillDisk(std::size_t leave) {
    std::string filler = mount_ + "/filler";
    {
      std::ofstream out(filler, std::ios::binary);
      std::string block(1 << 16, 'f');
      // Writes 64 KiB blocks until the stream fails, which here means that the disk is full; the
      // failed write is the normal end of the loop.
      while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    std::error_code ec;
    auto size = fs::file_size(filler, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The comparison guards against wrapping around, as the sizes are unsigned. With FillDisk(64
    // << 10), cutting 65536 bytes off the filler leaves room for VERSION but not for an args.gn
    // with a payload of 1048576 letters.
    fs::resize_file(filler, size > leave ? size - leave : 0);
  }

  void ExpectRefused(const std::vector<std::string>& args, const std::string& err) {
    TreeSnapshot before = SnapshotTree(ws_->root());
    RunResult run = ws_->Run(args, Options("src"));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(StderrMatches(run.err, err, *ws_)) << "stderr:\n" << run.err;
    EXPECT_EQ(TreeDifferences(before, SnapshotTree(ws_->root())), "");
  }

  // A GN argument big enough that args.gn cannot fit where VERSION still does.
  static inline const std::string kConfig =
      std::string(kMinimalConfig) + "        payload: \"" + std::string(1 << 20, 'p') + "\"\n";

  TempDir temp_;
  std::string mount_;
  bool mounted_ = false;
  std::optional<Workspace> ws_;
};

// Each case changes what the second build writes: an unchanged file is
// not written at all.
std::string Edited(std::string config, const std::string& from, const std::string& to) {
  // The text in from must occur in the config: find would otherwise give npos, and replace would
  // throw out_of_range.
  return config.replace(config.find(from), from.size(), to);
}

TEST_F(FullDiskTest, ArgsGnKeepsItsOldContent) {
  ASSERT_EQ(ws_->Run({"build", "release"}, Options("src")).status, 0);
  // The config is changed before the disk is filled, as writing it needs room too. One changed
  // letter is enough to make the new args.gn differ from the old.
  ws_->WriteConfig(Edited(kConfig, "payload: \"p", "payload: \"q"));
  FillDisk(64 << 10);
  ExpectRefused({"build", "release"},
                "Error: failed to write GN args: write {src}/out/Release/args.gn: no space left on device\n");
}

TEST_F(FullDiskTest, VersionFileKeepsItsOldContent) {
  ASSERT_EQ(ws_->Run({"build", "release"}, Options("src")).status, 0);
  ws_->WriteConfig(Edited(kConfig, "orvo_version: 1.2.3.4", "orvo_version: 1.2.3.5"));
  FillDisk(0);
  ExpectRefused({"build", "release"},
                "Error: failed to write VERSION file: write {orvo}/VERSION: no space left on device\n");
}

TEST_F(FullDiskTest, PatchFileKeepsItsOldContent) {
  // The patch has to hold the old and the new line, of 512 << 10 = 524288 letters each, so it
  // needs more than a megabyte on a disk with nothing left. The earlier patch file at that path
  // must keep its text.
  ws_->Write("chrome/big.cc", std::string(512 << 10, 'a') + "\n");
  ws_->CommitAll();
  ws_->Write("chrome/big.cc", std::string(512 << 10, 'b') + "\n");
  ws_->Write("orvo/patches/chrome_big.cc.patch", "an earlier patch\n");
  FillDisk(0);
  ExpectRefused({"patch", "create", "chrome/big.cc"},
                "Error: failed to generate patch: write {orvo}/patches/chrome_big.cc.patch: "
                "no space left on device\n");
}

TEST_F(FullDiskTest, OrvoYamlKeepsItsOldContent) {
  // The new version has to be written to orvo.yaml, so the full disk shows up there, and --force
  // makes no difference to that. The message gives the path relative to src/, where the command
  // runs, unlike the messages in the tests above.
  FillDisk(0);
  ExpectRefused({"sync", "--version=141.0.7390.54", "--force"},
                "Error: failed to update orvo.yaml: failed to write config file: write "
                "orvo/orvo.yaml: no space left on device\n");
}

}  // namespace
}  // namespace orvo::testing
