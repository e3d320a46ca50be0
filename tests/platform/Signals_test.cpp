// Stop signals: the first is noted for the shutdown, a second one or an overlong shutdown ends
// the process at once.
#include "platform/Signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

TEST(StopSignalsDeathTest, TheFirstIsNotedASecondEndsAtOnce) {
  EXPECT_EXIT(
      {
        InstallStopSignals(60);
        if (StopRequested()) _exit(2);
        raise(SIGHUP);
        if (!StopRequested() || StopSignal() != SIGHUP) _exit(3);
        raise(SIGTERM);
        _exit(4);  // not reached: the second signal ends the process
      },
      testing::ExitedWithCode(128 + SIGTERM), "Second stop signal");
}

TEST(StopSignalsDeathTest, AShutdownThatOutlastsItsLimitIsEnded) {
  EXPECT_EXIT(
      {
        InstallStopSignals(1);
        raise(SIGTERM);
        for (int i = 0; i < 50; ++i) usleep(100000);  // a shutdown that hangs
        _exit(4);
      },
      testing::ExitedWithCode(128 + SIGTERM), "took too long");
}

}  // namespace
