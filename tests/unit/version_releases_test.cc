/*
 * Runs the lookup of the newest stable Chromium release against a loopback HTTP server and checks
 * the answer, the request sent and the wording of failures. A fixture test sets the canned reply
 * first, then calls the lookup, then reads the result or the request targets that the server
 * recorded. Base address, OS and time limit are mostly passed in as arguments; one test takes the
 * address from the environment instead. The last tests cover the time limit variable and the
 * comparison of versions on their own.
 */
#include <cstdlib>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "settings/remotes.h"
#include "support/http_server.h"
#include "support/scoped.h"
#include "version/chromium_version.h"

namespace orvo::version {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpServer;

// A release as the service lists it, with the keys the tool ignores.
std::string Release(std::string_view version) {
  // Doubled braces come out of the formatter as single ones, and the lone pair after "version"
  // takes the argument. The milestone stays 140 even for 139.0.7258.154, so the order of releases
  // in these tests can come only from the version text.
  return fmt::format(
      R"({{"channel":"Stable","chromium_main_branch_position":1313161,)"
      R"("hashes":{{"angle":"a1","chromium":"c1","dawn":"d1","devtools":"dt1","pdfium":"p1",)"
      R"("skia":"s1","v8":"v1","webrtc":"w1"}},"milestone":140,"platform":"Linux",)"
      R"("previous_version":"140.0.7339.0","time":1756314000000,"version":"{}","extra":[1,2]}})",
      version);
}

class ReleasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy from the environment must not come between us and loopback.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
  }

  Result<std::string> Latest(const types::OS& os = "linux", std::chrono::milliseconds limit = 10s) {
    return GetLatestChromiumVersionFrom(server_.BaseURL(), os, limit);
  }

  // A new fixture is built for each test, so the recorded targets start out empty; the test of the
  // unknown OS relies on that.
  HttpServer server_;
};

TEST_F(ReleasesTest, AsksForTenStableReleasesOfThePlatform) {
  // The tool's OS name comes first, the service's spelling second. Capitalising would not do:
  // darwin becomes Mac and ios becomes iOS.
  const std::pair<const char*, const char*> platforms[] = {
      {"darwin", "Mac"}, {"linux", "Linux"}, {"windows", "Windows"}, {"android", "Android"}, {"ios", "iOS"}};
  // The reply names Linux whichever OS is asked for, and the lookup must still accept it.
  server_.SetReply({.body = "[" + Release("140.0.7339.80") + "]"});
  for (const auto& [os, platform] : platforms) {
    auto latest = Latest(os);
    ASSERT_TRUE(latest) << latest.error().message();
    EXPECT_EQ(*latest, "140.0.7339.80");
    EXPECT_EQ(server_.Targets().back(),
              fmt::format("/fetch_releases?channel=Stable&platform={}&num=10&offset=0", platform));
  }
}

TEST_F(ReleasesTest, UnknownOsIsRefusedBeforeAnyRequest) {
  auto latest = Latest("freebsd");
  ASSERT_FALSE(latest);
  EXPECT_EQ(latest.error().message(), "invalid target OS: freebsd");
  // An empty list shows that the refusal came from the OS name and not from a reply of the server.
  EXPECT_TRUE(server_.Targets().empty());
}

TEST_F(ReleasesTest, AnswersOfTheService) {
  // An empty error marks a success, even if the version is empty too, as in the null case; the
  // loop therefore branches on the error.
  struct Case {
    const char* name;
    std::string body;
    std::string version;  // expected answer, or
    std::string error;    // the start of the expected error
  };
  const Case cases[] = {
      {"newer milestone later in the list",
       "[" + Release("139.0.7258.154") + "," + Release("140.0.7339.80") + "]", "140.0.7339.80", ""},
      {"parts compare as numbers", "[" + Release("140.0.7339.80") + "," + Release("140.0.7339.9") + "]",
       "140.0.7339.80", ""},
      {"first of the greatest wins, odd texts rank lowest",
       R"([{"version":"latest"},{"version":"1.0.0.0"},{"version":"01.0.0.0"}])", "1.0.0.0", ""},
      {"only the first JSON value is read", "[" + Release("1.2.3.4") + "] trailing {", "1.2.3.4", ""},
      {"missing keys and nulls stay empty", R"([{"version":null}])", "", ""},
      {"empty list", "[]", "", "no stable release found"},
      {"null", "null", "", "no stable release found"},
      {"object instead of a list", "{\"version\":\"1.2.3.4\"}", "",
       "failed to decode latest stable release: releases: expected list, found object"},
      {"text where a number belongs", R"([{"milestone":"140"}])", "",
       "failed to decode latest stable release: release 0.milestone: expected 64-bit integer, found text"},
      {"fraction where an integer belongs", R"([{"time":1.5}])", "",
       "failed to decode latest stable release: release 0.time: expected 64-bit integer, found fractional "
       "number"},
      {"number where a text belongs", R"([{"version":140}])", "",
       "failed to decode latest stable release: release 0.version: expected text, found number"},
      {"hashes of the wrong type", R"([{"hashes":{"v8":1}}])", "",
       "failed to decode latest stable release: release 0.hashes.v8: expected text, found number"},
      {"not JSON", "<html>", "", "failed to decode latest stable release: parse error"},
      {"empty body", "", "", "failed to decode latest stable release: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetReply({.body = c.body});
    auto latest = Latest();
    if (c.error.empty()) {
      ASSERT_TRUE(latest) << latest.error().message();
      EXPECT_EQ(*latest, c.version);
    } else {
      ASSERT_FALSE(latest) << *latest;
      // Only the start is compared, which leaves the parser free to add its own details after
      // "parse error".
      EXPECT_TRUE(latest.error().message().starts_with(c.error)) << latest.error().message();
    }
  }
}

TEST_F(ReleasesTest, StatusOtherThan200) {
  // The body is a valid empty list, which under status 200 would give "no stable release found";
  // the message expected here shows that the status decides first.
  server_.SetReply({.status = 503, .reason = "Service Unavailable", .body = "[]"});
  auto latest = Latest();
  ASSERT_FALSE(latest);
  EXPECT_EQ(latest.error().message(), "failed to fetch latest stable release: 503 Service Unavailable");

  // A status line without a reason gets the standard one.
  server_.SetReply({.status = 404, .reason = "", .body = "[]"});
  latest = Latest();
  ASSERT_FALSE(latest);
  EXPECT_EQ(latest.error().message(), "failed to fetch latest stable release: 404 Not Found");
}

TEST_F(ReleasesTest, HugeAnswerIsRefusedUnread) {
  // Valid JSON after 9 MiB of blanks: the size alone refuses it.
  server_.SetReply({.body = std::string(9 << 20, ' ') + "[" + Release("140.0.7339.80") + "]"});
  auto latest = Latest();
  ASSERT_FALSE(latest);
  EXPECT_TRUE(latest.error().message().starts_with("failed to fetch latest stable release: GET "))
      << latest.error().message();
  // The address in the middle of the message depends on the running server, so the start and the
  // end are checked separately.
  EXPECT_TRUE(latest.error().message().ends_with(": the answer is larger than 8 MiB"))
      << latest.error().message();

  // 7 MiB of blanks plus one release stays under the limit, so a body of the same shape is read.
  // This ties the refusal above to the size and not to the blanks.
  server_.SetReply({.body = std::string(7 << 20, ' ') + "[" + Release("140.0.7339.80") + "]"});
  latest = Latest();
  ASSERT_TRUE(latest) << latest.error().message();
  EXPECT_EQ(*latest, "140.0.7339.80");
}

TEST_F(ReleasesTest, SlowServiceRunsIntoTheTimeLimit) {
  // The 5 s delay lies between the 200 ms passed here and the 10 s default. Were the argument
  // ignored, the empty list would arrive and give a different error.
  server_.SetReply({.body = "[]", .delay = 5s});
  auto latest = Latest("linux", 200ms);
  ASSERT_FALSE(latest);
  EXPECT_TRUE(latest.error().message().starts_with("failed to fetch latest stable release: GET "))
      << latest.error().message();
  EXPECT_NE(latest.error().message().find("timed out"), std::string::npos) << latest.error().message();
}

TEST(ReleasesUnreachableTest, NoResponseIsAFetchError) {
  // No fixture here: the test needs an address with no server behind it.
  std::string url = fmt::format("http://127.0.0.1:{}", testing::UnusedLoopbackPort());
  auto latest = GetLatestChromiumVersionFrom(url, "linux", 10s);
  ASSERT_FALSE(latest);
  EXPECT_TRUE(latest.error().message().starts_with("failed to fetch latest stable release: GET " + url +
                                                   "/fetch_releases?channel=Stable&platform=Linux"))
      << latest.error().message();
}

TEST_F(ReleasesTest, ServiceAddressComesFromTheEnvironment) {
  // The address is handed over with a trailing slash, yet the recorded target must begin with a
  // single one.
  server_.SetReply({.body = "[" + Release("150.0.1.2") + "]"});
  ::setenv(settings::kReleaseServiceURLEnv, (server_.BaseURL() + "/").c_str(), 1);
  // The variable is removed before the assertions, because a failing ASSERT returns at once and
  // would leave it set for later tests.
  auto latest = GetLatestChromiumVersion("darwin");
  ::unsetenv(settings::kReleaseServiceURLEnv);
  ASSERT_TRUE(latest) << latest.error().message();
  EXPECT_EQ(*latest, "150.0.1.2");
  EXPECT_EQ(server_.Targets().back(), "/fetch_releases?channel=Stable&platform=Mac&num=10&offset=0");
}

// Only a whole positive number replaces the limit; anything else keeps 30 s
// rather than making every request fail at once.
TEST(ReleaseTimeLimitTest, EnvironmentGivesAPositiveNumberOfMilliseconds) {
  // nullopt means the variable is unset, while "" means set but empty. Twenty nines overflow a
  // 64-bit integer, and 12x must not pass as 12.
  const std::pair<std::optional<std::string>, std::chrono::milliseconds> cases[] = {
      {std::nullopt, 30s}, {"250", 250ms}, {"", 30s},    {"0", 30s},
      {"-5", 30s},         {"12x", 30s},   {"1.5", 30s}, {"99999999999999999999", 30s},
  };
  for (const auto& [text, want] : cases) {
    // The rounds share one process, so they can all hold only if the limit is read from the
    // environment on each call.
    testing::ScopedEnv env(kReleaseTimeLimitEnv, text);
    EXPECT_EQ(ReleaseRequestTimeLimit(), want) << text.value_or("(unset)");
  }
}

TEST(CompareChromiumVersionsTest, NumericPartsLeftToRight) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"140.0.7339.80", "140.0.7339.9", 1},
      {"139.0.7258.154", "140.0.7339.80", -1},
      {"1.2.3.4", "1.2.3.4", 0},
      {"01.2.3.4", "1.2.3.4", 0},
      {"99999999999999999999.0.0.0", "1.0.0.0", 1},
      {"1.0.0.0", "latest", 1},
      {"1.2.3", "0.0.0.0", -1},
      {"x", "y", 0},
  };
  for (const Case& c : cases) {
    int got = CompareChromiumVersions(c.a, c.b);
    // Just the sign matters: a result of 71 becomes 1 - 0 = 1, and -3 becomes 0 - 1 = -1.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace orvo::version
