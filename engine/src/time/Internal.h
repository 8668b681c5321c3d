#pragma once
// The time service's side of the frame loop, for the engine's own sources.

namespace korel {
class Clock;
}

namespace korel::detail {
// Starts a frame: the clock's own frame step, then this frame's times, delta and count.
void BeginTimeFrame();
// One fixed step done.
void AdvanceFixedTime();
// The clock time is read from (see Time::SetClock).
Clock& CurrentClock();
}  // namespace korel::detail
