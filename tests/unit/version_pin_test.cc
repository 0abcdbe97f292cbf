/*
 * Checks how the Chromium version pinned for one OS under build.os in orvo.yaml is changed in the
 * file's own text. RewriteChromiumVersionInConfig returns a record that
 * RollBackChromiumVersionInConfig later needs to undo the change, UpdateChromiumVersionInConfig
 * changes the file with no rollback, and PinChromiumVersionInText works on a string alone. The
 * tests compare whole files byte by byte, load the results with config::ParseConfig, and check
 * that a refused or failed change leaves the old file and nothing beside it. The OS is passed as
 * "linux" throughout, so results do not depend on the host.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>

#include <gtest/gtest.h>

#include "config/config.h"
#include "support/temp_dir.h"
#include "version/chromium_version.h"

namespace orvo::version {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Both OS entries hold the same version, quoted for linux and plain for darwin, so a search for
// the bare number could not tell which one to change.
constexpr const char* kCommented = R"(# Orvo project configuration
project:
  name: Orvo   # shown in the status report

gn_args:
  is_official_build: false
  enable_nacl: no
  target_cpu: "x64"

build:
  os:
    linux:
      chromium_version: "140.0.7339.80"
      orvo_version: 1.0.0.0
    darwin:
      chromium_version: 140.0.7339.80
      orvo_version: 1.0.0.0
  variant:
    release:
      gn_args:
        symbol_level: 0

symlinks:
  - source: branding/logo.png
    target: chrome/app/logo.png
)";

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. If stat
// fails, the test is marked failed and the zeroed struct gives 0.
unsigned ModeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Directory order is unspecified, so the names are sorted to make them comparable. Tests use this
// to show that no temporary file was left beside the configuration.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Only the version's text changes, whatever the file looks like around it,
// and a rollback gives back the very bytes the file had.
TEST(PinTest, ChangesOnlyTheVersionTextAndRollsBackByteForByte) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // In the first case 15 is the 13 characters of the version plus its two quotes, and the search
  // for the quoted form finds linux's pin. Quotes, tags and anchors survive a change, while a
  // block scalar or an alias gives way to plain text.
  const Case cases[] = {
      {"comments, odd order and indentation", kCommented,
       std::string(kCommented)
           .replace(std::string(kCommented).find("\"140.0.7339.80\""), 15, "\"141.0.7390.54\"")},
      {"plain with a trailing comment",
       "build:\n os:\n   linux:   # mine\n         orvo_version: 1.0.0.0\n         chromium_version: "
       "140.0.7339.80   # pinned\n",
       "build:\n os:\n   linux:   # mine\n         orvo_version: 1.0.0.0\n         chromium_version: "
       "141.0.7390.54   # pinned\n"},
      {"single-quoted", "build:\n  os:\n    linux:\n      chromium_version: '140.0.7339.80'\n",
       "build:\n  os:\n    linux:\n      chromium_version: '141.0.7390.54'\n"},
      {"flow mapping", "build: {os: {linux: {chromium_version: 140.0.7339.80, orvo_version: 1.0.0.0}}}\n",
       "build: {os: {linux: {chromium_version: 141.0.7390.54, orvo_version: 1.0.0.0}}}\n"},
      {"line ends kept", "build:\r\n  os:\r\n    linux:\r\n      chromium_version: 140.0.7339.80\r\n",
       "build:\r\n  os:\r\n    linux:\r\n      chromium_version: 141.0.7390.54\r\n"},
      {"tag and anchor stay", "build:\n  os:\n    linux:\n      chromium_version: &v !!str 140.0.7339.80\n",
       "build:\n  os:\n    linux:\n      chromium_version: &v !!str 141.0.7390.54\n"},
      {"block scalar",
       "build:\n  os:\n    linux:\n      chromium_version: |-\n        140.0.7339.80\n      orvo_version: "
       "1.0.0.0\n",
       "build:\n  os:\n    linux:\n      chromium_version: 141.0.7390.54\n      orvo_version: 1.0.0.0\n"},
      {"an alias is replaced by the text",
       "v: &v 140.0.7339.80\nbuild:\n  os:\n    linux:\n      chromium_version: *v\n",
       "v: &v 140.0.7339.80\nbuild:\n  os:\n    linux:\n      chromium_version: 141.0.7390.54\n"},
      {"the other OS and the byte order mark untouched",
       "\xEF\xBB\xBF"
       "build:\n  os:\n    darwin: {chromium_version: 140.0.7339.80}\n    linux: {chromium_version: "
       "140.0.7339.80}\n",
       "\xEF\xBB\xBF"
       "build:\n  os:\n    darwin: {chromium_version: 140.0.7339.80}\n    linux: {chromium_version: "
       "141.0.7390.54}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string path = tmp.Path("orvo.yaml");
    WriteFile(path, c.input);
    // The returned record has to be kept, since the rollback below takes it as its first argument.
    auto rewrite = RewriteChromiumVersionInConfig(path, "141.0.7390.54", "linux");
    ASSERT_TRUE(rewrite) << rewrite.error().message();
    EXPECT_EQ(ReadFile(path), c.output);
    // Writing the old version back as text would not do here: the block scalar would return as a
    // plain 140.0.7339.80 and the alias as a literal. The rollback has to restore the original
    // bytes.
    ASSERT_TRUE(RollBackChromiumVersionInConfig(*rewrite, "140.0.7339.80", "linux"));
    EXPECT_EQ(ReadFile(path), c.input);
  }
}

// A file edited while gclient ran keeps the edit; only the pin goes back.
TEST(PinTest, RollbackOfAnEditedFileSetsBackOnlyThePin) {
  TempDir tmp;
  std::string path = tmp.Path("orvo.yaml");
  WriteFile(path, "build:\n  os:\n    linux:\n      chromium_version: |\n        1.0.0.0\n");
  auto rewrite = RewriteChromiumVersionInConfig(path, "2.0.0.0", "linux");
  ASSERT_TRUE(rewrite) << rewrite.error().message();
  // The file no longer equals what the rewrite wrote, so restoring the saved bytes would lose the
  // new first line.
  WriteFile(path, "# edited\n" + ReadFile(path));
  ASSERT_TRUE(RollBackChromiumVersionInConfig(*rewrite, "1.0.0.0", "linux"));
  // The pin returns as a plain scalar and not in its first block form, because only the version is
  // set back.
  EXPECT_EQ(ReadFile(path), "# edited\nbuild:\n  os:\n    linux:\n      chromium_version: 1.0.0.0\n");
}

// Everything a loaded configuration holds, as comparable text.
std::string Describe(const config::Config& c) {
  std::string out = "name=" + c.Project.Name + " patches=" + c.Patches + " overrides=" + c.Overrides + "\n";
  for (const auto& rule : c.Symlinks) out += "symlink " + rule.Source + " -> " + rule.Target + "\n";
  for (const auto& rule : c.Replacements) {
    out += "replace " + rule.Find + " => " + rule.Replace + (rule.CaseSensitive ? " (case)" : "") + "\n";
  }
  // Pointers let both sections go through one loop without copying them. The section name goes
  // into each line, so an OS and a variant of the same name stay distinct.
  auto sections = {std::pair{"os", &c.Build.OS}, std::pair{"variant", &c.Build.Variant}};
  for (const auto& [kind, section] : sections) {
    for (const auto& [name, build] : *section) {
      // Only the number of arguments is recorded here; the test below compares their values
      // separately.
      out += std::string(kind) + " " + name + " " + build.ChromiumVersion + " " + build.OrvoVersion + " " +
             std::to_string(build.GNArgs.size()) + "\n";
    }
  }
  return out;
}

// Scalars come back in the writer's style, but each one reads back as the
// same value.
TEST(PinTest, RewrittenFileLoadsAsTheSameConfiguration) {
  // Holds scalars that differ only in quoting, such as 42 and "42" or yes and "yes", so lost
  // quotes would change a value's type. The linux arguments come through an alias to the top-level
  // gn_args, which is allowed because the alias does not cover the pin.
  constexpr const char* kRich = R"(project: {name: "Orvo Browser"}
patches: my_patches
overrides:
symlinks:
  - {source: "a b", target: 'c: d'}
replacements:
  - find: "true"
    replace: '#x'
    case_sensitive: yes
gn_args: &args
  flag_on: true
  flag_yes: yes
  text_yes: "yes"
  number: 42
  number_text: "42"
  hex: 0x10
  fraction: 1.5
  float_text: '1.5'
  nothing: ~
  null_text: "null"
  list: [1, "2", three]
  nested: {k: v, e: ""}
  multi: "line one\nline two"
  spaced: "  padded  "
build:
  os:
    linux: {chromium_version: 1.0.0.0, orvo_version: 2.0.0.0, gn_args: *args}
    darwin:
      chromium_version: "1.0.0.0"
      orvo_version: 2.0.0.0
  variant:
    release: {gn_args: {is_debug: false}}
)";
  TempDir tmp;
  std::string path = tmp.Path("orvo.yaml");
  WriteFile(path, kRich);
  ASSERT_TRUE(UpdateChromiumVersionInConfig(path, "3.0.0.0", "linux"));

  auto before = config::ParseConfig(kRich);
  auto after = config::ParseConfig(ReadFile(path));
  ASSERT_TRUE(before) << before.error().message();
  ASSERT_TRUE(after) << after.error().message();
  // The expected result is the original configuration with the pin changed in memory, so every
  // other difference after the rewrite shows up as a failure.
  before->Build.OS["linux"].ChromiumVersion = "3.0.0.0";
  EXPECT_EQ(Describe(*after), Describe(*before));
  // Describe leaves out the top-level arguments, so they are compared here, value by value.
  EXPECT_EQ(after->GNArgs, before->GNArgs);
  for (const auto& [name, build] : before->Build.OS)
    EXPECT_EQ(after->Build.OS[name].GNArgs, build.GNArgs) << name;
  EXPECT_EQ(after->Build.Variant["release"].GNArgs, before->Build.Variant["release"].GNArgs);

  // And writing it once more changes nothing.
  std::string once = ReadFile(path);
  // The pin already has this version, so a second update must find nothing to change, not even the
  // layout.
  ASSERT_TRUE(UpdateChromiumVersionInConfig(path, "3.0.0.0", "linux"));
  EXPECT_EQ(ReadFile(path), once);
}

TEST(PinTest, AddsAMissingPinAndLeavesAFileWithoutAnOsMapping) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // A missing pin becomes the first key of the entry, in the block or flow style already used
  // there. A pin without a value, whether blank, ~ or a bare key, is filled in where it stands. If
  // build has no os mapping, the update succeeds and changes nothing.
  const Case cases[] = {
      {"pin key missing", "build:\n  os:\n    linux:\n      orvo_version: 1.0.0.0  # o\n",
       "build:\n  os:\n    linux:\n      chromium_version: 2.0.0.0\n      orvo_version: 1.0.0.0  # o\n"},
      {"pin key missing in a flow mapping", "build: {os: {linux: {orvo_version: 1.0.0.0}}}\n",
       "build: {os: {linux: {chromium_version: 2.0.0.0, orvo_version: 1.0.0.0}}}\n"},
      {"empty flow mapping", "build:\n  os:\n    linux: {}\n",
       "build:\n  os:\n    linux: {chromium_version: 2.0.0.0}\n"},
      {"pin without a value", "build:\n  os:\n    linux:\n      chromium_version:   # later\n",
       "build:\n  os:\n    linux:\n      chromium_version: 2.0.0.0   # later\n"},
      {"pin spelled as null", "build:\n  os:\n    linux:\n      chromium_version: ~\n",
       "build:\n  os:\n    linux:\n      chromium_version: 2.0.0.0\n"},
      {"pin key alone in a flow mapping", "build: {os: {linux: {chromium_version, orvo_version: 1}}}\n",
       "build: {os: {linux: {chromium_version: 2.0.0.0, orvo_version: 1}}}\n"},
      {"pin already there", "build:\n  os:\n    linux:\n      chromium_version: \"2.0.0.0\"\n",
       "build:\n  os:\n    linux:\n      chromium_version: \"2.0.0.0\"\n"},
      {"no os mapping", "z: 1\nbuild:\n  variant: {}\n", "z: 1\nbuild:\n  variant: {}\n"},
      {"os is not a mapping", "build:\n  os: [linux]\n", "build:\n  os: [linux]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string path = tmp.Path("orvo.yaml");
    WriteFile(path, c.input);
    auto updated = UpdateChromiumVersionInConfig(path, "2.0.0.0", "linux");
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_EQ(ReadFile(path), c.output);
  }
}

// An entry that only repeats another OS's through an alias gets a pin of
// its own; the other OS keeps its pin.
TEST(PinTest, AnAliasedEntryGetsAPinOfItsOwn) {
  const std::string input =
      "project: {name: x}\n"
      "build:\n"
      "  os:\n"
      "    darwin: &common\n"
      "      chromium_version: 1.0.0.0\n"
      "      orvo_version: 3.0.0.0\n"
      "    linux: *common  # as darwin\n";
  // The linux entry is nothing but an alias, so there is no pin text of its own to replace, and a
  // change at the anchor would move darwin's pin as well.
  auto rewritten = PinChromiumVersionInText(input, "2.0.0.0", "linux");
  ASSERT_TRUE(rewritten) << rewritten.error().message();
  // The first "*common" in the input is the alias on the linux line, since darwin carries
  // "&common"; 7 is its length. The comment after it must survive.
  EXPECT_EQ(*rewritten,
            std::string(input).replace(input.find("*common"), 7, "{<<: *common, chromium_version: 2.0.0.0}"));
  auto config = config::ParseConfig(*rewritten);
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->Build.OS["linux"].ChromiumVersion, "2.0.0.0");
  // Comes through the merge key: linux takes over darwin's keys, and the pin written beside the
  // merge overrides the merged one.
  EXPECT_EQ(config->Build.OS["linux"].OrvoVersion, "3.0.0.0");
  EXPECT_EQ(config->Build.OS["darwin"].ChromiumVersion, "1.0.0.0");
}

TEST(PinTest, RefusedFilesStayAsTheyWere) {
  struct Case {
    const char* name;
    std::string input;
    std::string error;
  };
  // The refusals are of three kinds: no usable build mapping or no mapping for the target OS, YAML
  // that cannot be loaded, and a pin that cannot be changed alone. In the last case, "entry shared
  // by an alias", linux holds the anchor that darwin points to, so a new pin there would change
  // darwin too.
  const Case cases[] = {
      {"no build mapping", "project:\n  name: x\n", "invalid config structure: project section not found"},
      {"empty file", "", "invalid config structure: project section not found"},
      {"build is a list", "build: [a]\n", "invalid config structure: project section not found"},
      {"os lacks the target", "build:\n  os:\n    darwin:\n      chromium_version: 1.2.3.4\n",
       "invalid config structure: build section not found"},
      {"target entry is not a mapping", "build:\n  os:\n    linux: 1.2.3.4\n",
       "invalid config structure: build section not found"},
      {"malformed YAML", "build: [\n", "failed to parse YAML: yaml: line 2: "},
      {"duplicate key", "build:\n  os: {}\n  os: {}\n",
       "failed to parse YAML: yaml: line 3: mapping key \"os\" already defined"},
      {"document is a list", "- build\n", "failed to parse YAML: the document is not a mapping"},
      {"collection as a key", "build: {}\n? [a]\n: b\n",
       "failed to parse YAML: yaml: line 2: a collection cannot be a mapping key"},
      {"pin shared by an alias",
       "build:\n  os:\n    linux: {chromium_version: &v 1.0.0.0, orvo_version: *v}\n",
       "cannot change the pin in place: build.os.linux.chromium_version is shared through a YAML alias"},
      {"pin is a list", "build:\n  os:\n    linux:\n      chromium_version: [1]\n",
       "cannot change the pin in place: cannot replace a list in place"},
      {"entry shared by an alias",
       "build:\n  os:\n    linux: &l {chromium_version: 1.0.0.0}\n    darwin: *l\n",
       "cannot change the pin in place: build.os.linux is shared through a YAML alias"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output, since all cases share the same assertions.
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string path = tmp.Path("orvo.yaml");
    WriteFile(path, c.input);
    auto updated = UpdateChromiumVersionInConfig(path, "2.0.0.0", "linux");
    ASSERT_FALSE(updated);
    EXPECT_TRUE(updated.error().message().starts_with(c.error)) << updated.error().message();
    EXPECT_EQ(ReadFile(path), c.input);
    // A refusal must not leave a temporary file behind either.
    EXPECT_EQ(Listing(tmp.path()), std::vector<std::string>{"orvo.yaml"});
  }
}

TEST(PinTest, MissingFileIsAReadError) {
  TempDir tmp;
  // The directory is empty, so opening the file fails, and the message must name the path and the
  // system's reason.
  auto updated = UpdateChromiumVersionInConfig(tmp.Path("orvo.yaml"), "2.0.0.0", "linux");
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().message(),
            "failed to read config file: open " + tmp.Path("orvo.yaml") + ": no such file or directory");
}

TEST(PinTest, KeepsPermissionBitsAndFollowsASymlink) {
  TempDir tmp;
  std::string real = tmp.Path("shared/orvo.yaml");
  // The file is made with mode 0640 so that a replacement created with other permissions would be
  // noticed below.
  WriteFile(real, "build:\n  os:\n    linux:\n      chromium_version: 1.0.0.0\n", 0640);
  std::string link = tmp.Path("orvo.yaml");
  // The target is relative and resolves against the link's own directory, not the process's
  // working directory.
  std::filesystem::create_symlink("shared/orvo.yaml", link);

  ASSERT_TRUE(UpdateChromiumVersionInConfig(link, "2.0.0.0", "linux"));

  // Replacing the path as given would turn the link into a regular file and leave the shared one
  // with the old pin.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "build:\n  os:\n    linux:\n      chromium_version: 2.0.0.0\n");
  EXPECT_EQ(ModeOf(real), 0640u);
  // Looks in the directory of the real file, where a leftover from replacing it would lie.
  EXPECT_EQ(Listing(tmp.Path("shared")), std::vector<std::string>{"orvo.yaml"});
}

// A write that fails half-way (here: the file-size limit, which holds even
// for root) must leave the old configuration whole, not a truncated one.
TEST(PinTest, FailedWriteLeavesTheOldFileWhole) {
  TempDir tmp;
  std::string path = tmp.Path("orvo.yaml");
  WriteFile(path, kCommented);

  struct rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, whose default action ends the process. While it is
  // ignored, the write fails with an error that the code can report.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // 64 bytes is far less than the configuration needs, so the write must fail. Only the soft limit
  // is lowered, which lets the process raise it again without privileges.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the handler are restored right after this call and before any check, because a
  // failed ASSERT returns at once and would leave both in force for later tests and their output.
  auto updated = UpdateChromiumVersionInConfig(path, "141.0.7390.54", "linux");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(updated);
  EXPECT_TRUE(updated.error().message().starts_with("failed to write config file: write "))
      << updated.error().message();
  EXPECT_TRUE(updated.error().message().ends_with(": file too large")) << updated.error().message();
  // The whole text is compared, so a file cut off at the limit would fail here.
  EXPECT_EQ(ReadFile(path), kCommented);
  // The partly written data must be gone too, not left under another name.
  EXPECT_EQ(Listing(tmp.path()), std::vector<std::string>{"orvo.yaml"});
}

}  // namespace
}  // namespace orvo::version
