#pragma once

namespace korel::game {

// The system's components and start-up operations register themselves when its library loads. A program that
// runs them calls this once: the call makes the linker keep the library even when the program names nothing else
// of it.
void EnsureRegistered();

}  // namespace korel::game
