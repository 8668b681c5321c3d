#pragma once
// The scene service's side of the frame loop, for the engine's own sources.

namespace korel::detail {
// Runs the scene loads queued since the last frame, in order (the frame loop does this at the start of a frame).
void ProcessPendingSceneLoads();
}  // namespace korel::detail
