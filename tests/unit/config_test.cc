/*
 * Follows a configuration from YAML text to a cached record. ParseConfig reads the text,
 * SetDefaults completes the folder names, ValidateConfig reports the first missing or malformed
 * field, and LoadFromFile runs these steps on a file and remembers the result. The first tests
 * work on strings alone, so a failure there points at a single step; the file tests also depend on
 * the loader's cache, which their fixture clears. Error texts are compared whole, line numbers and
 * field paths included.
 */
#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "dir/dir.h"
#include "support/temp_dir.h"

namespace orvo::config {
namespace {

using Kind = GNValue::Kind;
using orvo::testing::TempDir;
using orvo::testing::WriteFile;

// Just enough to pass validation. It ends with a newline so that cases can append further
// top-level sections to it.
constexpr std::string_view kMinimal = "project:\n  name: orvo\n";

// Runs neither defaults nor validation, so fields come back as written. The ASSERT macros need a
// void function, hence EXPECT here: a failed parse is recorded and the test goes on with an empty
// Config. The message, and with it error(), is evaluated only on failure.
Config MustParse(std::string_view text) {
  auto config = ParseConfig(text);
  EXPECT_TRUE(config.has_value()) << text << "\n-> " << config.error().message();
  return config.value_or(Config{});
}

// Parse, defaults and validation, as loading runs them; "" when all pass.
std::string LoadError(std::string_view text) {
  // Errors of the first two steps get a prefix that validation errors lack, so a case meant to
  // fail in validation cannot match an error raised earlier.
  auto config = ParseConfig(text);
  if (!config) return "parse: " + config.error().message();
  if (auto st = SetDefaults(*config); !st) return "defaults: " + st.error().message();
  if (auto st = ValidateConfig(*config); !st) return st.error().message();
  return "";
}

TEST(ParseConfigTest, ReadsEveryField) {
  Config config = MustParse(R"(
project:
  name: Orvo Browser
patches: my_patches
overrides: over/
symlinks:
  - source: components/orvo
    target: components/orvo_link
replacements:
  - find: Chromium
    replace: Orvo
    case_sensitive: true
  - find: chromium
    replace: orvo
gn_args:
  is_official_build: false
  target_cpu: "x64"
build:
  os:
    linux:
      chromium_version: 140.0.7339.80
      orvo_version: 1.0.0.1
      gn_args:
        use_sysroot: true
  variant:
    release:
      gn_args:
        is_debug: false
)");
  EXPECT_EQ(config.Project.Name, "Orvo Browser");
  // No slash at the end yet: that is added by SetDefaults, which has not run here.
  EXPECT_EQ(config.Patches, "my_patches");
  EXPECT_EQ(config.Overrides, "over/");
  ASSERT_EQ(config.Symlinks.size(), 1u);
  EXPECT_EQ(config.Symlinks[0].Source, "components/orvo");
  EXPECT_EQ(config.Symlinks[0].Target, "components/orvo_link");
  ASSERT_EQ(config.Replacements.size(), 2u);
  EXPECT_EQ(config.Replacements[0].Find, "Chromium");
  EXPECT_EQ(config.Replacements[0].Replace, "Orvo");
  EXPECT_TRUE(config.Replacements[0].CaseSensitive);
  // The second replacement leaves case_sensitive out, and an absent key reads as false.
  EXPECT_FALSE(config.Replacements[1].CaseSensitive);
  EXPECT_EQ(config.GNArgs.size(), 2u);
  EXPECT_EQ(config.GNArgs.at("target_cpu").text, "x64");
  const BuildConfig& linux_build = config.Build.OS.at("linux");
  EXPECT_EQ(linux_build.ChromiumVersion, "140.0.7339.80");
  EXPECT_EQ(linux_build.OrvoVersion, "1.0.0.1");
  EXPECT_TRUE(linux_build.GNArgs.at("use_sysroot").boolean);
  EXPECT_EQ(config.Build.Variant.at("release").GNArgs.at("is_debug").kind, Kind::kBool);
}

TEST(ParseConfigTest, IgnoresUnknownKeysAtEveryLevel) {
  // Unknown keys sit beside known ones at the top, inside project, in a list entry, in an OS
  // section and in build. They are skipped whatever value they hold, and the known neighbours must
  // still be read.
  Config config = MustParse(R"(
future_section: {a: [1, 2]}
project:
  name: orvo
  homepage: https://example.org
symlinks:
  - source: a
    target: b
    mode: relative
build:
  os:
    linux:
      chromium_version: 1.2.3.4
      orvo_version: 1.2.3.4
      toolchain: clang
  flavour: {}
)");
  EXPECT_EQ(config.Project.Name, "orvo");
  EXPECT_EQ(config.Symlinks.size(), 1u);
  EXPECT_EQ(config.Build.OS.size(), 1u);
}

TEST(ParseConfigTest, EmptyAndNullValuesKeepDefaults) {
  // Null is written in three ways here, as nothing, as ~ and as null, for text, list, mapping and
  // boolean fields. Each leaves the field at its default instead of raising a type error.
  Config config = MustParse(
      "project:\npatches:\noverrides: ~\nsymlinks: null\ngn_args:\nbuild:\n"
      "replacements:\n  - find: a\n    replace: b\n    case_sensitive:\n");
  EXPECT_EQ(config.Project.Name, "");
  EXPECT_EQ(config.Patches, "");
  EXPECT_TRUE(config.Symlinks.empty());
  EXPECT_TRUE(config.GNArgs.empty());
  ASSERT_EQ(config.Replacements.size(), 1u);
  EXPECT_FALSE(config.Replacements[0].CaseSensitive);

  // A document that is empty, only a comment or null is an empty configuration and not a parse
  // error; the missing name comes to light in validation.
  EXPECT_EQ(MustParse("").Project.Name, "");
  EXPECT_EQ(MustParse("# only a comment\n").Project.Name, "");
  EXPECT_EQ(MustParse("~\n").Project.Name, "");
}

TEST(ParseConfigTest, TextFieldsTakeAnyScalarAsWritten) {
  struct Case {
    std::string yaml_value;
    std::string text;
  };
  // Plain scalars keep their characters: 1.50 must not turn into 1.5, nor 0x1F into 31. Quotes are
  // removed, and a # between them starts no comment. Escapes are resolved in double quotes, so
  // backslash and t become a tab.
  const Case cases[] = {
      {"140.0.7339.80", "140.0.7339.80"},
      {"7", "7"},
      {"1.50", "1.50"},
      {"true", "true"},
      {"0x1F", "0x1F"},
      {"'quoted # text'", "quoted # text"},
      {"\"a\\tb\"", "a\tb"},
      {"!!str 12", "12"},
      {"plain words here", "plain words here"},
  };
  for (const Case& c : cases) {
    Config config = MustParse("project:\n  name: " + c.yaml_value + "\n");
    EXPECT_EQ(config.Project.Name, c.text) << c.yaml_value;
  }
}

TEST(ParseConfigTest, BooleanFieldWords) {
  // A declared boolean field also takes yes, no, on and off. A value under gn_args does not: there
  // yes stays a string.
  const std::pair<std::string, bool> cases[] = {
      {"true", true},   {"True", true},   {"TRUE", true}, {"yes", true},  {"on", true},
      {"false", false}, {"FALSE", false}, {"no", false},  {"Off", false},
  };
  for (const auto& [word, expected] : cases) {
    Config config =
        MustParse("replacements:\n  - find: a\n    replace: b\n    case_sensitive: " + word + "\n");
    ASSERT_EQ(config.Replacements.size(), 1u);
    EXPECT_EQ(config.Replacements[0].CaseSensitive, expected) << word;
  }
}

// One gn_args value through the reader, as `Kind` plus its payload.
struct Typed {
  // A case fills in the payload of its kind and leaves the others at these defaults. All of them
  // are compared, so a reader that also set a foreign payload, say integer on a float, would fail.
  std::string yaml_value;
  Kind kind;
  std::string text = {};
  std::int64_t integer = 0;
  double number = 0;
  bool boolean = false;
};

TEST(ParseConfigTest, GNValueTyping) {
  const double inf = std::numeric_limits<double>::infinity();
  // Quotes or !!str force a string. A leading zero stays decimal, so 017 is 17 while 0o17 is 15.
  // The largest 64-bit integer fits; one more, 9223372036854775808, becomes a float, but a hex
  // number that is too large becomes a string. Text that only starts like a number, such as 1e or
  // 0x, is a string too, as are 0b101 and 1_000.
  const Typed cases[] = {
      {"true", Kind::kBool, {}, 0, 0, true},
      {"True", Kind::kBool, {}, 0, 0, true},
      {"FALSE", Kind::kBool},
      {"\"true\"", Kind::kString, "true"},
      {"yes", Kind::kString, "yes"},
      {"tRUE", Kind::kString, "tRUE"},
      {"8", Kind::kInt, {}, 8},
      {"-8", Kind::kInt, {}, -8},
      {"+8", Kind::kInt, {}, 8},
      {"017", Kind::kInt, {}, 17},
      {"0x1F", Kind::kInt, {}, 31},
      {"0o17", Kind::kInt, {}, 15},
      {"9223372036854775807", Kind::kInt, {}, 9223372036854775807},
      {"-9223372036854775808", Kind::kInt, {}, INT64_MIN},
      {"9223372036854775808", Kind::kFloat, {}, 0, 9223372036854775808.0},
      {"0xFFFFFFFFFFFFFFFFFF", Kind::kString, "0xFFFFFFFFFFFFFFFFFF"},
      {"'8'", Kind::kString, "8"},
      {"!!str 8", Kind::kString, "8"},
      {"!!float 8", Kind::kFloat, {}, 0, 8},
      {"1.5", Kind::kFloat, {}, 0, 1.5},
      {"-.5", Kind::kFloat, {}, 0, -0.5},
      {"5.", Kind::kFloat, {}, 0, 5},
      {"1e3", Kind::kFloat, {}, 0, 1000},
      {"2.5E-1", Kind::kFloat, {}, 0, 0.25},
      {".inf", Kind::kFloat, {}, 0, inf},
      {"-.Inf", Kind::kFloat, {}, 0, -inf},
      {"1e", Kind::kString, "1e"},
      {".", Kind::kString, "."},
      {"0x", Kind::kString, "0x"},
      {"0b101", Kind::kString, "0b101"},
      {"1_000", Kind::kString, "1_000"},
      {"140.0.7339.80", Kind::kString, "140.0.7339.80"},
      {"$HOME/out", Kind::kString, "$HOME/out"},
      {"x64 arm", Kind::kString, "x64 arm"},
      {"", Kind::kNull},
      {"~", Kind::kNull},
      {"null", Kind::kNull},
      {"NULL", Kind::kNull},
      {"\"\"", Kind::kString, ""},
  };
  for (const Typed& c : cases) {
    Config config = MustParse("gn_args:\n  v: " + c.yaml_value + "\n");
    // A null value still creates its key, with kind kNull. The check has to be an ASSERT, since
    // at() below would throw on a missing key.
    ASSERT_EQ(config.GNArgs.count("v"), 1u) << c.yaml_value;
    const GNValue& v = config.GNArgs.at("v");
    EXPECT_EQ(v.kind, c.kind) << c.yaml_value;
    EXPECT_EQ(v.text, c.text) << c.yaml_value;
    EXPECT_EQ(v.integer, c.integer) << c.yaml_value;
    // Exact comparison is sound for these numbers: 1.5, -0.5, 0.25 and two to the 63rd all have
    // exact binary forms.
    EXPECT_EQ(v.number, c.number) << c.yaml_value;
    EXPECT_EQ(v.boolean, c.boolean) << c.yaml_value;
  }
  // NaN is unequal to itself, so it cannot be a row of the table, where the comparison of number
  // would fail.
  EXPECT_TRUE(std::isnan(MustParse("gn_args:\n  v: .NaN\n").GNArgs.at("v").number));
}

TEST(ParseConfigTest, GNValueCollections) {
  Config config = MustParse(R"(
gn_args:
  list: [a, 1, true, "2", [x]]
  map: {inner: 1.5, deeper: {k: ~}}
  "quoted key": 1
  7: seven
)");
  // Elements are typed one by one with the rules for single values, so one list can mix kinds: the
  // plain 1 is an integer, the quoted "2" a string and [x] a nested list.
  const GNValue& list = config.GNArgs.at("list");
  ASSERT_EQ(list.kind, Kind::kList);
  ASSERT_EQ(list.list.size(), 5u);
  EXPECT_EQ(list.list[0].text, "a");
  EXPECT_EQ(list.list[1].kind, Kind::kInt);
  EXPECT_EQ(list.list[2].kind, Kind::kBool);
  EXPECT_EQ(list.list[3].kind, Kind::kString);
  EXPECT_EQ(list.list[4].list.at(0).text, "x");
  const GNValue& map = config.GNArgs.at("map");
  ASSERT_EQ(map.kind, Kind::kMap);
  EXPECT_EQ(map.map.at("inner").number, 1.5);
  EXPECT_EQ(map.map.at("deeper").map.at("k").kind, Kind::kNull);
  EXPECT_EQ(config.GNArgs.at("quoted key").integer, 1);
  // Keys are kept as text, so the key 7 is found as "7", although 7 as a value would be an
  // integer.
  EXPECT_EQ(config.GNArgs.at("7").text, "seven");
}

TEST(ParseConfigTest, AnchorsAliasesAndMergeKeys) {
  Config config = MustParse(R"(
gn_args: &common
  is_debug: false
  symbol_level: 0
build:
  variant:
    debug:
      gn_args:
        <<: *common
        is_debug: true
    release:
      gn_args: *common
    both:
      gn_args:
        <<: [{a: 1}, {a: 2, b: 2}]
)");
  const GNArgMap& debug = config.Build.Variant.at("debug").GNArgs;
  // Keys written in the mapping itself win over merged ones: debug keeps its own is_debug and
  // takes only symbol_level from the anchor. For release the alias is the whole value and brings
  // both keys.
  EXPECT_TRUE(debug.at("is_debug").boolean);
  EXPECT_EQ(debug.at("symbol_level").integer, 0);
  EXPECT_EQ(config.Build.Variant.at("release").GNArgs.size(), 2u);
  const GNArgMap& both = config.Build.Variant.at("both").GNArgs;
  // In a list of merges the earlier mapping wins, so a is 1 from the first entry, and only b comes
  // from the second.
  EXPECT_EQ(both.at("a").integer, 1);
  EXPECT_EQ(both.at("b").integer, 2);
}

TEST(ParseConfigTest, ErrorsNameTheLine) {
  struct Case {
    std::string yaml;
    std::string error;
  };
  const Case cases[] = {
      {"project:\n  name: a\nproject:\n  name: b\n",
       "yaml: line 3: mapping key \"project\" already defined at line 1"},
      {"project:\n  name: a\n  name: b\n", "yaml: line 3: mapping key \"name\" already defined at line 2"},
      // Duplicates count even where nothing is read, and in flow style.
      {"project: {name: a}\nextra:\n  - {k: 1, k: 2}\n",
       "yaml: line 3: mapping key \"k\" already defined at line 3"},
      {"gn_args:\n  is_debug: true\n  \"is_debug\": false\n",
       "yaml: line 3: mapping key \"is_debug\" already defined at line 2"},
      {"project:\n  name: a\n   b: c\n", "yaml: line 3: illegal map value"},
      {"gn_args: [1, 2\nproject: {}\n", "yaml: line 2: end of sequence flow not found"},
      {"project:\n\tname: a\n", "yaml: line 2: illegal map value"},
      {"gn_args: *nowhere\n", "yaml: line 1: the referenced anchor is not defined"},
      {"gn_args: &a [*a]\n", "yaml: line 1: alias refers to a node that contains it"},
      {"- project\n", "yaml: line 1: document: expected a mapping, found a list"},
      {"just words\n", "yaml: line 1: document: expected a mapping, found a text"},
      {"project: orvo\n", "yaml: line 1: project: expected a mapping, found a text"},
      {"project:\n  name: [a]\n", "yaml: line 2: project.name: expected a text, found a list"},
      {"patches: {a: b}\n", "yaml: line 1: patches: expected a text, found a mapping"},
      {"symlinks:\n  source: a\n", "yaml: line 2: symlinks: expected a list, found a mapping"},
      {"symlinks:\n  - a\n", "yaml: line 2: symlinks[0]: expected a mapping, found a text"},
      {"gn_args: [a]\n", "yaml: line 1: gn_args: expected a mapping, found a list"},
      {"gn_args:\n  ? [a]\n  : 1\n", "yaml: line 2: gn_args: expected a text key, found a list"},
      {"build:\n  os:\n    linux:\n      chromium_version: [1]\n",
       "yaml: line 4: build.os.linux.chromium_version: expected a text, found a list"},
      {"replacements:\n  - find: a\n    replace: b\n    case_sensitive: maybe\n",
       "yaml: line 4: replacements[0].case_sensitive: expected a boolean, found \"maybe\""},
      {"gn_args:\n  jobs: !!int many\n",
       "yaml: line 2: gn_args.jobs: expected a value of type !!int, found \"many\""},
      // The reader's own message names the bad character; it stays printable.
      {"project:\n  name: \"a\\\x01\"\n", "yaml: line 2: unknown escape character: \\x01"},
      {"project:\n  name: \"a\\\tb\\\x7f\"\n", "yaml: line 2: unknown escape character: \\x7f"},
      {"project:\n  name: caf\xe9\n", "yaml: line 2: invalid UTF-8 in a scalar"},
      {"gn_args:\n  \xff\xfe: 1\n", "yaml: line 2: invalid UTF-8 in a scalar"},
      {"gn_args:\n  \"two\\nlines\": !!int x\n",
       "yaml: line 2: gn_args.two\\nlines: expected a value of type !!int, found \"x\""},
  };
  for (const Case& c : cases) {
    auto config = ParseConfig(c.yaml);
    ASSERT_FALSE(config.has_value()) << c.yaml;
    // The texts have to match byte for byte. A line break inside a key, as in two\nlines, must
    // come out as a backslash and n, which keeps the message on one line.
    EXPECT_EQ(config.error().message(), c.error) << c.yaml;
  }
}

TEST(ParseConfigTest, RefusesPathologicalDocuments) {
  std::string deep = "gn_args:\n  v: " + std::string(5000, '[') + std::string(5000, ']') + "\n";
  auto nested = ParseConfig(deep);
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().message(), "yaml: line 2: document nests deeper than 256 levels");
  std::string block = "gn_args:\n";
  for (int i = 1; i <= 600; ++i) block += std::string(i, ' ') + "k:\n";
  auto indented = ParseConfig(block);
  ASSERT_FALSE(indented.has_value());
  EXPECT_EQ(indented.error().message(), "yaml: line 257: document nests deeper than 256 levels");

  // Nine levels of ten aliases each would expand to a billion nodes.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    // Puts the comma before every element but the first, giving ten aliases of the previous list.
    for (int j = 0; j < 10; ++j) bomb += (j ? ", " : "") + prev;
    bomb += "]\n";
  }
  bomb += "gn_args: {v: *a9}\n";
  auto expanded = ParseConfig(bomb);
  ASSERT_FALSE(expanded.has_value());
  EXPECT_EQ(expanded.error().message(), "yaml: line 6: document contains excessive aliasing");

  // Size alone is fine.
  std::string big = "project:\n  name: big\ngn_args:\n";
  // These are 60000 list items without a single alias, so the aliasing limit must not count plain
  // values against the document.
  for (int i = 0; i < 20000; ++i) big += "  arg_" + std::to_string(i) + ": [1, 2, 3]\n";
  EXPECT_EQ(MustParse(big).GNArgs.size(), 20000u);
}

TEST(DefaultsTest, FoldersEndWithSlash) {
  struct Case {
    std::string yaml;
    std::string patches;
    std::string overrides;
  };
  // An absent key, a null and an empty string all lead to the default folder. Otherwise a slash is
  // added only where it is missing: a/b becomes a/b/, while over/ stays. Nothing is joined to the
  // folder of the configuration file at this step.
  const Case cases[] = {
      {"", "patches/", "overrides/"},
      {"patches:\noverrides: \"\"\n", "patches/", "overrides/"},
      {"patches: my_patches\noverrides: over/\n", "my_patches/", "over/"},
      {"patches: /abs/p\noverrides: a/b\n", "/abs/p/", "a/b/"},
  };
  for (const Case& c : cases) {
    Config config = MustParse(c.yaml);
    ASSERT_TRUE(SetDefaults(config).has_value());
    EXPECT_EQ(config.Patches, c.patches) << c.yaml;
    EXPECT_EQ(config.Overrides, c.overrides) << c.yaml;
  }
}

TEST(ValidateConfigTest, FirstFailureInOrder) {
  const std::string linux_ok =
      "build:\n  os:\n    linux:\n      chromium_version: 1.2.3.4\n      orvo_version: 1.2.3.4\n";
  struct Case {
    std::string yaml;
    std::string error;
  };
  // Rows with several faults fix the order of the checks: the name comes before symlinks, symlinks
  // before replacements, and chromium_version before orvo_version. A version needs four parts, so
  // 140.0.7339 is refused. An OS with a null body still counts as configured and needs both
  // versions, while a variant needs none. An empty string counts as missing.
  const Case cases[] = {
      {"", "project.name is required"},
      {"project:\n  name: ''\nsymlinks:\n  - source: a\n", "project.name is required"},
      {std::string(kMinimal), ""},
      {std::string(kMinimal) + linux_ok, ""},
      {std::string(kMinimal) + "build:\n  os:\n    linux:\n      orvo_version: 1.2.3.4\n",
       "build.linux.chromium_version is required"},
      {std::string(kMinimal) + "build:\n  os:\n    linux:\n", "build.linux.chromium_version is required"},
      {std::string(kMinimal) +
           "build:\n  os:\n    linux:\n      chromium_version: 140.0.7339\n      orvo_version: x\n",
       "invalid chromium_version format: 140.0.7339 (expected: X.Y.Z.W)"},
      {std::string(kMinimal) + "build:\n  os:\n    darwin:\n      chromium_version: 1.2.3.4\n",
       "build.darwin.orvo_version is required"},
      {std::string(kMinimal) +
           "build:\n  os:\n    linux:\n      chromium_version: 1.2.3.4\n      orvo_version: 1.2.3\n",
       "invalid orvo_version format: 1.2.3 (expected: X.Y.Z.W)"},
      {std::string(kMinimal) + "build:\n  variant:\n    debug:\n      gn_args: {is_debug: true}\n", ""},
      {std::string(kMinimal) +
           "symlinks:\n  - {source: a, target: b}\n  - {source: c, target: d}\n  - source: e\n"
           "replacements:\n  - find: x\n",
       "symlinks[2].target is required"},
      {std::string(kMinimal) + "symlinks:\n  - target: b\n", "symlinks[0].source is required"},
      {std::string(kMinimal) + "symlinks:\n  -\n", "symlinks[0].source is required"},
      {std::string(kMinimal) + "replacements:\n  - replace: x\n", "replacements[0].find is required"},
      {std::string(kMinimal) + "replacements:\n  - {find: a, replace: b}\n  - {find: a, replace: ''}\n",
       "replacements[1].replace is required"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.yaml), c.error) << c.yaml;
}

TEST(GetBuildConfigTest, ExactLookup) {
  Config config =
      MustParse("build:\n  os:\n    linux:\n      chromium_version: 1.2.3.4\n      orvo_version: 5.6.7.8\n");
  // The key has to match in case as well: "Linux" does not find linux, and the error repeats the
  // name as it was asked for.
  auto found = GetBuildConfig(config, "linux");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->OrvoVersion, "5.6.7.8");
  auto missing = GetBuildConfig(config, "Linux");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "no build configuration found for target OS: Linux");
}

// Clears the cache on both sides of each test, because it outlives the fixture: a record left from
// another test could otherwise be returned in place of the file just written.
class LoadFromFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCacheForTesting(); }
  void TearDown() override { ResetCacheForTesting(); }

  // Hands the path back for direct use in a load. The name may contain folders that do not exist
  // yet, as sub/orvo.yaml does.
  std::string Write(std::string_view name, std::string_view content) {
    std::string path = tmp_.Path(name);
    WriteFile(path, content);
    return path;
  }
  // Gives "" on success, so a comparison with an expected message also fails when the load goes
  // through.
  static std::string ErrorOf(const std::string& path) {
    auto config = LoadFromFile(path);
    return config ? "" : config.error().message();
  }

  // GoogleTest builds a new fixture object for each test, so every test gets a temporary directory
  // of its own.
  TempDir tmp_;
};

TEST_F(LoadFromFileTest, LoadsDefaultsAndRemembersItsDirectory) {
  std::string path = Write("sub/orvo.yaml", "project:\n  name: orvo\npatches: p\n");
  auto config = LoadFromFile(path);
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ((*config)->Project.Name, "orvo");
  EXPECT_EQ((*config)->Patches, "p/");
  EXPECT_EQ((*config)->Overrides, "overrides/");
  // Comes from the path that was loaded, not from the YAML, and names the folder without a slash
  // at the end.
  EXPECT_EQ((*config)->configDir, tmp_.Path("sub"));
}

TEST_F(LoadFromFileTest, ErrorsCarryTheirStep) {
  std::string missing = tmp_.Path("nothing/orvo.yaml");
  EXPECT_EQ(ErrorOf(missing), "config file not found: " + missing);

  // A directory can be opened for reading and fails only at the read itself, hence "read" in this
  // message where the next one has "open".
  orvo::testing::MakeDirs(tmp_.Path("a_dir"));
  EXPECT_EQ(ErrorOf(tmp_.Path("a_dir")),
            "failed to read config file: read " + tmp_.Path("a_dir") + ": is a directory");

  // A plain file used as a folder is a different failure from a missing file, so it must not end
  // up as "config file not found".
  std::string not_dir = Write("file", "x");
  EXPECT_EQ(ErrorOf(not_dir + "/orvo.yaml"),
            "failed to read config file: open " + not_dir + "/orvo.yaml: not a directory");

  EXPECT_EQ(ErrorOf(Write("dup.yaml", "project:\n  name: a\n  name: b\n")),
            "failed to parse config file: yaml: line 3: mapping key \"name\" already defined at line 2");
  EXPECT_EQ(ErrorOf(Write("empty.yaml", "")), "config validation failed: project.name is required");
}

TEST_F(LoadFromFileTest, UnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string path = Write("orvo.yaml", kMinimal);
  ::chmod(path.c_str(), 0);
  // Mode 0 forbids opening the file but not finding it, so the reason given has to be the
  // permission.
  EXPECT_EQ(ErrorOf(path), "failed to read config file: open " + path + ": permission denied");
}

TEST_F(LoadFromFileTest, CachesBySamePathText) {
  std::string path = Write("orvo.yaml", kMinimal);
  auto first = LoadFromFile(path);
  ASSERT_TRUE(first.has_value());
  // The file is not read again for the same path text.
  WriteFile(path, "project:\n  name: changed\n");
  auto second = LoadFromFile(path);
  ASSERT_TRUE(second.has_value());
  // Equal handles show that the second call returned the record of the first; the name check then
  // shows that the new content was not picked up.
  EXPECT_EQ(*first, *second);
  EXPECT_EQ((*second)->Project.Name, "orvo");

  // A failed load keeps the previous record cached.
  EXPECT_FALSE(LoadFromFile(Write("bad.yaml", "project: [")).has_value());
  EXPECT_EQ(LoadFromFile(path).value(), *first);

  // Another path text is another load, even when it names the same file.
  auto other = LoadFromFile(tmp_.path() + "/./orvo.yaml");
  ASSERT_TRUE(other.has_value());
  // The new name proves that this load read the file again instead of taking the cached record.
  EXPECT_EQ((*other)->Project.Name, "changed");
  // The record handed out first stays valid after the cache moved on.
  EXPECT_EQ((*first)->Project.Name, "orvo");
}

TEST_F(LoadFromFileTest, LoadAndEmptyPathShareTheWorkspaceFile) {
  std::string src = tmp_.Path("src");
  // Has to come before Load, which takes no path and finds its file through these directories.
  dir::SetDirectoriesForTesting({tmp_.path(), src, src + "/orvo"});
  Write("src/orvo/orvo.yaml", kMinimal);
  auto loaded = Load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  auto by_empty_path = LoadFromFile("");
  ASSERT_TRUE(by_empty_path.has_value());
  // The empty path is resolved to the workspace file before the cache is asked, so this call gets
  // the record that Load left there.
  EXPECT_EQ(*loaded, *by_empty_path);
  EXPECT_EQ((*loaded)->configDir, src + "/orvo");
}

}  // namespace
}  // namespace orvo::config
