// Short waits in clock ticks (18 a second) that keep the user interface responsive.
#pragma once

// Waits ticks × 1000 / 18 milliseconds in steps of at most 250 ms, letting window messages run
// after each step. Nothing happens for ticks below 1.
void Pause(int ticks);

// Waits count ticks of 55 ms (capped at 39045157), letting window messages run while it waits.
// Nothing happens for a count below 1.
void WaitTicks(int count);
