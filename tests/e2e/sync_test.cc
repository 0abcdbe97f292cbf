// `orvo sync` in throw-away workspaces, with a gclient stub that records
// how it was run and a local release service.

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;

// Runs the sync command end to end and compares exit status, output, the stub's log and the bytes
// of orvo.yaml with what is expected. A test starts from SyncTest's fresh workspace, where pin and
// checkout both stand at the version below, and may move either one, dirty the tree or swap the
// stub before it calls Sync(). Header(), kNextSteps and Rewritten() build the expected text. State
// carries over between runs within one test, so tests with several runs reset the config, the
// version file or the log where the next check depends on it.
constexpr std::string_view kPinned = "140.0.7339.80";

// kMinimalConfig with `pin` for linux: the rewrite changes nothing else.
std::string Rewritten(std::string_view pin) {
  std::string config(kMinimalConfig);
  // Replaces the first occurrence only. If kMinimalConfig ever stops containing kPinned, find()
  // gives npos and replace() throws, so the mismatch shows as an error and not as a config that
  // quietly stayed the same.
  return config.replace(config.find(kPinned), kPinned.size(), pin);
}

// The config line is fixed to kPinned, so this fits only runs that start with the pin at
// 140.0.7339.80. `checkout` is the version before the sync, not the one it ends at.
std::string Header(std::string_view mode, std::string_view checkout = kPinned) {
  return fmt::format(
      "🔄 Chromium Sync\n"
      "   Working Mode: {}\n"
      "   Config Version: {}\n"
      "   Chromium Version: {}\n",
      mode, kPinned, checkout);
}

// Expected at the end of a successful sync to an explicitly given version; a plain sync ends
// without it.
constexpr std::string_view kNextSteps =
    "\n💡 Next steps:\n"
    "   1. Run 'orvo apply' to apply Orvo modifications\n"
    "   2. Run 'orvo build <variant>' to build with new version\n";

// GoogleTest builds a new fixture for each test, so no test sees another's pin, checkout or log.
class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This stub also moves the checkout to the requested revision. Without that, the validation
    // after gclient would find the old version and fail the sync.
    ws_.AddRecordingTool("gclient", kMoveCheckoutToRevision);
    // The stub lies inside the source tree, so it has to be committed: an untracked file would
    // make the dirty check refuse a sync without --force.
    ws_.CommitAll("depot_tools");
  }

  // `in` is relative to the workspace root, so "src" is the checkout and "" the root itself,
  // whereas Read() and Write() take paths relative to src. `flags` is a copy, which lets the
  // subcommand be put in front of it.
  RunResult Sync(std::vector<std::string> flags, std::string_view in = "src",
                 std::vector<std::string> env = {}) {
    flags.insert(flags.begin(), "sync");
    RunOptions options;
    options.env = std::move(env);
    return ws_.RunIn(in, flags, options);
  }

  std::string Config() const { return ws_.Read("orvo/orvo.yaml"); }

  Workspace ws_;
};

TEST_F(SyncTest, WithoutOptionsSyncsToThePin) {
  // The checkout is already at the pin, yet gclient is expected to run: the "Already at target
  // version" shortcut is for a version that was asked for.
  auto run = Sync({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Header("chromium_src") +
                         "   Target Version: 140.0.7339.80\n"
                         "🔄 Syncing Chromium to version 140.0.7339.80...\n"
                         "✅ Validating sync...\n"
                         "\n🎉 Sync completed successfully!\n"
                         "   Version: 140.0.7339.80\n");
  EXPECT_EQ(run.err, "");
  // In the current directory, depot_tools first on PATH, stdin empty.
  std::string log = ws_.StubLog("gclient");
  // The colon at the end of the expected text shows that depot_tools is put before an existing
  // PATH and does not replace it.
  EXPECT_TRUE(log.starts_with(fmt::format(
      "argv: sync --revision=140.0.7339.80\ncwd: {}\nPATH: {}/third_party/depot_tools:", ws_.src(),
      ws_.orvo())))
      << log;
  EXPECT_TRUE(log.ends_with("\nstdin: null\n")) << log;
  EXPECT_EQ(Config(), kMinimalConfig);
}

TEST_F(SyncTest, GivenVersionRewritesThePinFromEitherDirectory) {
  struct Case {
    const char* in;
    const char* mode;
  };
  for (const Case& c : {Case{"src", "chromium_src"}, Case{"src/orvo", "orvo_directory"}}) {
    SCOPED_TRACE(c.in);
    // The first pass leaves pin and checkout at 141.0.7390.54. Both go back to 140.0.7339.80 and
    // are committed, or the second pass would find nothing to rewrite.
    ws_.WriteConfig(kMinimalConfig);
    ws_.Write("chrome/VERSION", "MAJOR=140\nMINOR=0\nBUILD=7339\nPATCH=80\n");
    ws_.CommitAll("reset");
    auto run = Sync({"--version=141.0.7390.54"}, c.in);
    ASSERT_EQ(run.status, 0) << run.err;
    // The header still shows 140.0.7339.80 twice, since it is printed before the pin is rewritten
    // and before gclient runs.
    EXPECT_EQ(run.out, Header(c.mode) +
                           "   Target Version: 141.0.7390.54\n"
                           "   Target Version: 141.0.7390.54\n"
                           "📝 Updating orvo.yaml version: 140.0.7339.80 → 141.0.7390.54\n"
                           "🔄 Syncing Chromium to version 141.0.7390.54...\n"
                           "✅ Validating sync...\n"
                           "\n🎉 Sync completed successfully!\n"
                           "   Version: 141.0.7390.54\n" +
                           std::string(kNextSteps));
    EXPECT_EQ(Config(), Rewritten("141.0.7390.54"));
    // The log is not cleared between passes, so the entry may stand anywhere in it. The newline
    // after the directory keeps "src" from matching an entry for "src/orvo".
    EXPECT_TRUE(ws_.StubLog("gclient").contains(
        fmt::format("argv: sync --revision=141.0.7390.54\ncwd: {}/{}\n", ws_.root(), c.in)))
        << ws_.StubLog("gclient");
  }
}

// The checkout, not the pin, says whether gclient has work to do; the pin
// follows the version asked for either way.
TEST_F(SyncTest, TheCheckoutDecidesWhetherGclientRuns) {
  // Checkout at 141, pin at 140, 140 asked for: gclient runs, the pin stays.
  ws_.Write("chrome/VERSION", "MAJOR=141\nMINOR=0\nBUILD=7390\nPATCH=54\n");
  // Committed so that the moved version file does not count as an uncommitted change; this run has
  // no --force.
  ws_.CommitAll("checkout at 141");
  auto back = Sync({"--version", std::string(kPinned)});
  ASSERT_EQ(back.status, 0) << back.err;
  // There is no "Updating orvo.yaml" line, because the pin already equals the target.
  EXPECT_EQ(back.out, Header("chromium_src", "141.0.7390.54") +
                          "   Target Version: 140.0.7339.80\n"
                          "   Target Version: 140.0.7339.80\n"
                          "🔄 Syncing Chromium to version 140.0.7339.80...\n"
                          "✅ Validating sync...\n"
                          "\n🎉 Sync completed successfully!\n"
                          "   Version: 140.0.7339.80\n" +
                          std::string(kNextSteps));
  EXPECT_TRUE(ws_.StubLog("gclient").starts_with("argv: sync --revision=140.0.7339.80\n"));
  EXPECT_EQ(Config(), kMinimalConfig);

  // Checkout at the version asked for, pin elsewhere: only the pin moves,
  // even over uncommitted changes, which gclient would have met.
  fs::remove(ws_.root() + "/stub-logs/gclient.log");
  // The reverse of the first half: pin at 141.0.7390.54, checkout at 140.0.7339.80, and
  // 140.0.7339.80 asked for again.
  ws_.WriteConfig(Rewritten("141.0.7390.54"));
  ws_.Write("chrome/VERSION", "MAJOR=140\nMINOR=0\nBUILD=7339\nPATCH=80\n");
  ws_.CommitAll("checkout at 140, pin at 141");
  ws_.Write("chrome/new_file.cc", "// not committed\n");
  auto pinOnly = Sync({"--version", std::string(kPinned)});
  ASSERT_EQ(pinOnly.status, 0) << pinOnly.err;
  // Written out in full because Header() would claim a config version of 140.0.7339.80, and the
  // pin starts at 141.0.7390.54 here.
  EXPECT_EQ(pinOnly.out,
            "🔄 Chromium Sync\n"
            "   Working Mode: chromium_src\n"
            "   Config Version: 141.0.7390.54\n"
            "   Chromium Version: 140.0.7339.80\n"
            "   Target Version: 140.0.7339.80\n"
            "   Target Version: 140.0.7339.80\n"
            "📝 Updating orvo.yaml version: 141.0.7390.54 → 140.0.7339.80\n"
            "✅ Already at target version 140.0.7339.80\n");
  // An absent log reads as an empty string, so this holds only if gclient did not run after the
  // log was removed.
  EXPECT_EQ(ws_.StubLog("gclient"), "");
  EXPECT_EQ(Config(), kMinimalConfig);
}

// The pin is rewritten in the file that was read; the dirty check looks
// at the source tree wherever the command runs from (the tool's folder is
// a repository of its own).
TEST_F(SyncTest, ConfigFileAndDirtyCheckAreTheOnesInUse) {
  ws_.Write("elsewhere.yaml", std::string(kMinimalConfig));
  // The new elsewhere.yaml is itself an untracked file in the source tree, hence --force.
  auto other = Sync({"--config", ws_.src() + "/elsewhere.yaml", "--version=141.0.7390.54", "--force"});
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(ws_.Read("elsewhere.yaml"), Rewritten("141.0.7390.54"));
  EXPECT_EQ(Config(), kMinimalConfig);

  // With everything in orvo/ committed to its own repository, a check that asked git about the
  // current directory would find nothing to complain of. The identity is passed inline so that the
  // commit does not depend on the machine's git settings.
  Shell("git init -q && git add -A && git -c user.name=t -c user.email=t@t commit -qm own", ws_.orvo());
  ws_.Write("chrome/new_file.cc", "// not committed\n");
  // Run from the clean inner repository, so the refusal can only come from looking at the outer
  // source tree.
  auto fromOrvo = Sync({}, "src/orvo");
  EXPECT_EQ(fromOrvo.status, 1);
  EXPECT_EQ(fromOrvo.err,
            "Error: working directory has uncommitted changes. Use --force to proceed anyway\n");
}

TEST_F(SyncTest, LatestComesFromTheReleaseService) {
  HttpServer service;
  std::vector<std::string> env = {"ORVO_RELEASE_SERVICE_URL=" + service.BaseURL()};

  // The newest release equals both pin and checkout, so the run ends early with no rewrite and no
  // gclient.
  service.SetReply({.body = R"([{"version":"140.0.7339.80"},{"version":"139.0.7258.154"}])"});
  auto same = Sync({"--version=latest"}, "src", env);
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, Header("chromium_src") +
                          "🔍 Fetching latest Chromium version...\n"
                          "   Latest Version: 140.0.7339.80\n"
                          "   Target Version: 140.0.7339.80\n"
                          "✅ Already at target version 140.0.7339.80\n");
  // One run makes exactly one request, for stable Linux releases.
  EXPECT_EQ(service.Targets(),
            std::vector<std::string>{"/fetch_releases?channel=Stable&platform=Linux&num=10&offset=0"});

  // The newer version comes second in the reply, so taking the first entry would give
  // 140.0.7339.80 and fail below. The previous run changed nothing, so no reset is needed.
  service.SetReply({.body = R"([{"version":"140.0.7339.80"},{"version":"141.0.7390.54"}])"});
  auto newer = Sync({"--version=latest"}, "src", env);
  ASSERT_EQ(newer.status, 0) << newer.err;
  EXPECT_TRUE(newer.out.starts_with(Header("chromium_src") +
                                    "🔍 Fetching latest Chromium version...\n"
                                    "   Latest Version: 141.0.7390.54\n"
                                    "   Target Version: 141.0.7390.54\n"
                                    "📝 Updating orvo.yaml version: 140.0.7339.80 → 141.0.7390.54\n"))
      << newer.out;
  EXPECT_EQ(Config(), Rewritten("141.0.7390.54"));

  // The pin is at 141.0.7390.54 by now, so Header() would not match this run's output.
  service.SetReply({.status = 503, .reason = "Service Unavailable", .body = ""});
  auto down = Sync({"--version=latest"}, "src", env);
  EXPECT_EQ(down.status, 1);
  EXPECT_EQ(down.err,
            "Error: failed to get latest Chromium version: failed to fetch latest stable release: "
            "503 Service Unavailable\n");
}

TEST_F(SyncTest, TargetMustBeAFourPartVersion) {
  // In turn: the keyword in the wrong case, which is taken as a version and not as "latest"; three
  // parts where four are needed; and a leading "v".
  for (const char* value : {"LATEST", "140.0.7245", "v140.0.7245.0"}) {
    SCOPED_TRACE(value);
    auto run = Sync({std::string("--version=") + value});
    EXPECT_EQ(run.status, 1);
    // The target is printed once before the format check. A valid explicit version is printed
    // again after it, which is why other tests expect that line twice.
    EXPECT_EQ(run.out, Header("chromium_src") + fmt::format("   Target Version: {}\n", value));
    EXPECT_EQ(run.err,
              fmt::format("Error: invalid Chromium version format: {} (expected: X.Y.Z.W)\n", value));
  }
  EXPECT_EQ(ws_.StubLog("gclient"), "");
}

TEST_F(SyncTest, DirtyTreeIsRefusedUnlessForced) {
  ws_.Write("chrome/new_file.cc", "// not committed\n");
  // A dry run gets no exemption from the dirty check, whether or not it would also move the pin.
  for (const auto& flags :
       std::vector<std::vector<std::string>>{{}, {"--dry-run"}, {"--version=141.0.0.1", "--dry-run"}}) {
    auto run = Sync(flags);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: working directory has uncommitted changes. Use --force to proceed anyway\n");
  }

  const std::string plan = "\n🔍 Dry run - would perform the following operations:\n";
  auto same = Sync({"--force", "--dry-run"});
  ASSERT_EQ(same.status, 0) << same.err;
  // Step numbers are fixed: 1 is the tool setup and 2 the pin update, so a plan with neither
  // starts at 3.
  EXPECT_EQ(same.out, Header("chromium_src") + "   Target Version: 140.0.7339.80\n" + plan +
                          "3. Run: gclient sync --revision=140.0.7339.80\n"
                          "4. Validate sync completed successfully\n");

  // All four steps now apply, and they come in plan order whatever the order of the flags.
  auto all = Sync({"--force", "--dry-run", "--setup-tools", "--version=141.0.0.1"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(all.out.ends_with(plan + "1. Setup depot_tools at orvo/third_party/depot_tools\n"
                                       "2. Update orvo.yaml: 140.0.7339.80 → 141.0.0.1\n"
                                       "3. Run: gclient sync --revision=141.0.0.1\n"
                                       "4. Validate sync completed successfully\n"))
      << all.out;

  // Checked before the forced run below, which does write to the log.
  EXPECT_EQ(ws_.StubLog("gclient"), "");
  EXPECT_EQ(Config(), kMinimalConfig);

  auto forced = Sync({"--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(ws_.StubLog("gclient").starts_with("argv: sync --revision=140.0.7339.80\n"));
}

TEST_F(SyncTest, FailingGclientRollsThePinBack) {
  // The variable makes the gclient stub exit with 2, the number that comes back in the error text.
  auto run = Sync({"--version=141.0.7390.54"}, "src", {"STUB_EXIT_gclient=2"});
  EXPECT_EQ(run.status, 1);
  // No "Validating sync" line: a failing gclient ends the sync before the checkout is looked at.
  EXPECT_EQ(run.out, Header("chromium_src") +
                         "   Target Version: 141.0.7390.54\n"
                         "   Target Version: 141.0.7390.54\n"
                         "📝 Updating orvo.yaml version: 140.0.7339.80 → 141.0.7390.54\n"
                         "🔄 Syncing Chromium to version 141.0.7390.54...\n"
                         "❌ Sync failed, rolling back orvo.yaml...\n");
  EXPECT_EQ(run.err, "Error: failed to sync Chromium: gclient sync failed: exit status 2\n");
  // Back to the very bytes it had.
  EXPECT_EQ(Config(), kMinimalConfig);

  // Without a pin change there is nothing to roll back.
  ws_.WriteConfig(kMinimalConfig);
  // With --force a dirty tree cannot end the run early, so the failure is sure to be gclient's.
  auto plain = Sync({"--force"}, "src", {"STUB_EXIT_gclient=2"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_FALSE(plain.out.contains("rolling back")) << plain.out;
  EXPECT_EQ(plain.err, "Error: failed to sync Chromium: gclient sync failed: exit status 2\n");
  EXPECT_EQ(Config(), kMinimalConfig);
}

// gclient succeeding is not enough: a checkout left at another version is
// a failed sync, and a changed pin goes back as after a failing gclient.
TEST_F(SyncTest, CheckoutLeftElsewhereFailsAndRollsThePinBack) {
  // Replaces the stub from SetUp with one that records and succeeds but has no script to move the
  // checkout.
  ws_.AddRecordingTool("gclient");
  ws_.CommitAll("gclient that leaves the checkout alone");
  auto run = Sync({"--version=141.0.7390.54"});
  EXPECT_EQ(run.status, 1);
  // Validation does start here, unlike after a failing gclient, and the warning names the version
  // found before the rollback is announced.
  EXPECT_EQ(run.out, Header("chromium_src") +
                         "   Target Version: 141.0.7390.54\n"
                         "   Target Version: 141.0.7390.54\n"
                         "📝 Updating orvo.yaml version: 140.0.7339.80 → 141.0.7390.54\n"
                         "🔄 Syncing Chromium to version 141.0.7390.54...\n"
                         "✅ Validating sync...\n"
                         "⚠️  Warning: Synced to 140.0.7339.80 but expected 141.0.7390.54\n"
                         "❌ Sync failed, rolling back orvo.yaml...\n");
  EXPECT_EQ(run.err,
            "Error: failed to sync Chromium: checkout is at 140.0.7339.80 after gclient sync, "
            "expected 141.0.7390.54\n");
  // Putting kPinned in place of itself gives kMinimalConfig unchanged, so this too asks for the
  // original bytes.
  EXPECT_EQ(Config(), Rewritten(kPinned));

  // Without a pin change there is nothing to roll back, but it still fails.
  ws_.WriteConfig(kMinimalConfig);
  ws_.Write("chrome/VERSION", "MAJOR=139\nMINOR=0\nBUILD=1\nPATCH=2\n");
  // The target is the pin, 140.0.7339.80, while the stub leaves the checkout at 139.0.1.2. The
  // version file was not committed, so --force is needed to reach gclient.
  auto plain = Sync({"--force"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_FALSE(plain.out.contains("rolling back")) << plain.out;
  EXPECT_EQ(plain.err,
            "Error: failed to sync Chromium: checkout is at 139.0.1.2 after gclient sync, "
            "expected 140.0.7339.80\n");
  EXPECT_EQ(Config(), kMinimalConfig);
}

TEST_F(SyncTest, RollbackThatCannotWriteIsReportedInstead) {
  // A gclient that takes orvo.yaml away and fails.
  ws_.AddDepotTool("gclient", "rm \"${0%/*}/../../orvo.yaml\"\nexit 1");
  ws_.CommitAll("gclient that loses the configuration");
  auto run = Sync({"--version=141.0.7390.54"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with("❌ Sync failed, rolling back orvo.yaml...\n")) << run.out;
  // The rollback reads the file before it writes, so the missing file surfaces as a read error. It
  // takes the place of gclient's own failure, since the pin is what the user has to repair first.
  EXPECT_EQ(run.err,
            "Error: failed to rollback orvo.yaml: failed to read config file: open orvo/orvo.yaml: "
            "no such file or directory\n");
}

// Here the stub goes three levels up from its folder, to src. A version that cannot be read leaves
// the sync successful, whereas one that reads as something else fails it.
TEST_F(SyncTest, CheckoutVersionAfterTheSyncIsOnlyAWarning) {
  // A gclient that leaves the checkout without a version file.
  ws_.AddDepotTool("gclient", "rm \"${0%/*}/../../../chrome/VERSION\"");
  ws_.CommitAll("gclient that removes the version file");
  auto run = Sync({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      run.out.contains("✅ Validating sync...\n"
                       "⚠️  Warning: Could not validate sync version: could not determine current "
                       "Chromium version\n"
                       "\n🎉 Sync completed successfully!\n"))
      << run.out;
}

TEST_F(SyncTest, SetupToolsReusesTheCheckout) {
  // The folder exists already because SetUp placed the gclient stub in it.
  auto run = Sync({"--setup-tools"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.contains(
      "   Target Version: 140.0.7339.80\n"
      "🔧 Setting up depot_tools...\n"
      "🔧 Setting up depot_tools...\n" +
      fmt::format("   ✅ depot_tools already exists at: {}/third_party/depot_tools\n", ws_.orvo()) +
      "🔄 Syncing Chromium to version 140.0.7339.80...\n"))
      << run.out;
}

TEST_F(SyncTest, WorkspaceAndCheckoutMustBeKnown) {
  // The workspace root is neither of the two accepted directories, and the refusal comes before
  // even the header is printed.
  auto outside = Sync({}, "");
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.out, "");
  EXPECT_EQ(outside.err, "Error: orvo CLI must be run from orvo/ directory or chromium/src/ directory\n");

  // An unreadable checkout version (an interrupted init) is shown as such
  // and the sync goes on: it is what brings one back.
  fs::remove(ws_.src() + "/chrome/VERSION");
  // The deletion is committed too; otherwise the dirty check would stop the run below.
  ws_.CommitAll("no version file");
  auto unknown = Sync({"--dry-run"});
  ASSERT_EQ(unknown.status, 0) << unknown.err;
  EXPECT_TRUE(unknown.out.starts_with(Header("chromium_src", "unknown"))) << unknown.out;
  EXPECT_TRUE(unknown.out.contains("3. Run: gclient sync --revision=140.0.7339.80\n")) << unknown.out;

  // A tag on the current commit stands in for the version file.
  ws_.Git({"tag", "140.0.7339.79"});
  // The tag ends in 79 and the pin in 80, so the header can only have taken its version from the
  // tag. A commit made after tagging would leave the tag behind the current commit.
  auto tagged = Sync({});
  ASSERT_EQ(tagged.status, 0) << tagged.err;
  EXPECT_TRUE(tagged.out.starts_with(Header("chromium_src", "140.0.7339.79"))) << tagged.out;
}

// Both flags are accepted, and the planned gclient command is the same as without them.
TEST_F(SyncTest, IosAndAndroidChangeNothing) {
  auto run = Sync({"--ios", "--android", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.contains("3. Run: gclient sync --revision=140.0.7339.80\n")) << run.out;
}

}  // namespace
}  // namespace orvo::testing
