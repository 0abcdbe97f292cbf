/*
 * Pins the accepted form of a version: exactly four runs of ASCII digits joined by single dots,
 * with leading zeros and very long runs allowed.
 */
#include "version/version.h"

#include <gtest/gtest.h>

namespace orvo::version {
namespace {

TEST(IsValidChromiumVersionTest, FourRunsOfDigits) {
  for (const char* good :
       {"120.0.6099.109", "0.0.0.0", "0120.00.1.1", "140.0.7245.0", "99999999999999999999.1.2.3"}) {
    EXPECT_TRUE(IsValidChromiumVersion(good)) << good;
  }
  for (const char* bad : {"", "120.0.6099", "v120.0.6099.109", "120.0.6099.109\n", " 120.0.6099.109",
                          "120.0.6099.109 ", "120..6099.109", "120.0.6099.109.", ".120.0.6099.109",
                          "1.2.3.4.5", "latest", "1.2.3.a", "1,2,3,4", "1.2.3.\xd9\xa3", "...."}) {
    EXPECT_FALSE(IsValidChromiumVersion(bad)) << bad;
  }
  EXPECT_FALSE(IsValidChromiumVersion(std::string_view("1.2.3.4\0", 8)));
}

}  // namespace
}  // namespace orvo::version
