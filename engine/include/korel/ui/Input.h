#pragma once
#include <korel/core/Math.h>

#include <string>

namespace korel {

// The pointer (mouse or first touch): position in screen pixels (origin bottom-left, y up) and the state of its
// buttons. Headless runs feed it through the injection calls; a queued change takes effect at the start of a frame.
class Input {
public:
    static Vector2 mousePosition();
    static bool GetMouseButton(int button);      // held this frame
    static bool GetMouseButtonDown(int button);  // went down at the start of this frame
    static bool GetMouseButtonUp(int button);    // went up at the start of this frame

    // Queues a pointer state for the next frame start: position and whether button 0 is held.
    static void QueuePointer(Vector2 position, bool buttonDown);
    // A tap: button 0 goes down at `position` at the next frame start and up at the one after.
    static void QueueTap(Vector2 position);
    // A tap once frame `frame` has ended (at the start of frame + 1).
    static void QueueTapAfterFrame(int frame, Vector2 position);
    // Taps the centre of the user-interface object named `name` `delaySeconds` of real time after each time it
    // becomes active in the hierarchy.
    static void TapObjectWhenActive(std::string name, float delaySeconds = 1.0f);

    // Releases the pointer and forgets every queued change and tap, timed or on a named object (Engine::Shutdown
    // does this too).
    static void Reset();
};

}  // namespace korel
