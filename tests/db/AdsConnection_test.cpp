// A connection still held by the program's global at exit is destroyed after the other static
// objects of the program: its destruction must not touch one that is gone already.
#include "db/AdsConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

TEST(AdsConnectionDeathTest, OneHeldByTheGlobalAtExitLetsTheProgramEndCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: statics made in order
  EXPECT_EXIT(
      {
        gAdsConnection = std::make_unique<TAdsConnection>();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
