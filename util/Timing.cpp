// Short waits in clock ticks that keep the user interface responsive.
#include "util/Timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/UserInterface.h"

void Pause(int ticks) {
  if (ticks < 1) return;
  long long remaining = std::llround(static_cast<double>(ticks) * 1000.0 / 18.0);
  while (remaining > 0) {
    long long step = std::min<long long>(remaining, 250);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    remaining -= step;
    UI().ProcessMessages();
  }
}

void WaitTicks(int count) {
  if (count < 1) return;
  constexpr long long kMaxTicks = 39045157;
  constexpr long long kTickMs = 55;
  // A 64-bit monotonic clock does not wrap, so the end is simply start + duration.
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(std::min<long long>(count, kMaxTicks) * kTickMs);
  for (;;) {
    UI().ProcessMessages();
    auto now = Clock::now();
    if (now >= end) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
  }
}
