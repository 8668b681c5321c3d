/*
 * Feeds queued pointer states to the polling calls, one state per frame. Queueing calls first make
 * sure that the BeginFrame hook exists; each run of the hook copies now to before and then takes
 * the next queued state, and button edges are the difference between those two. Timed taps and
 * object taps wait in their own lists until the hook turns them into ordinary queue entries. All
 * of this sits in one shared state object, which Reset empties.
 */
#include <korel/Engine.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/time/Time.h>
#include <korel/ui/Input.h>
#include <korel/ui/RectTransform.h>

#include <deque>
#include <vector>

namespace korel {

namespace {
struct PointerState {
    Vector2 position;
    bool down = false;
};
struct TimedTap {
    int afterFrame;
    Vector2 position;
};
struct ObjectTap {
    std::string name;
    float delay;
    bool wasActive = false;
    double activeSince = 0;
    bool tapped = false;
};
struct InputState {
    PointerState now, before;
    std::deque<PointerState> queue;
    std::vector<TimedTap> timed;
    std::vector<ObjectTap> objectTaps;
    int hook = 0;
};
InputState& I()
{
    static auto* s = new InputState();
    return *s;
}

void PollObjectTaps()
{
    double now = Time::realtimeSinceStartupAsDouble();
    for (auto& t : I().objectTaps) {
        GameObject* go = GameObject::Find(t.name);
        bool active = go != nullptr;
        // A new activation restarts the delay and rearms the tap. With a delay of 0.5, an object
        // first seen at 10.0 is tapped by the first poll at or after 10.5, and again only after a
        // poll has missed it in between.
        if (active && !t.wasActive) {
            t.activeSince = now;
            t.tapped = false;
        }
        t.wasActive = active;
        if (!active || t.tapped || now - t.activeSince < double(t.delay)) continue;
        // Set before the type check, so that an object of the wrong kind is warned about once per
        // activation and not on every frame.
        t.tapped = true;
        auto* rt = dynamic_cast<RectTransform*>(go->transform());
        if (!rt) {
            Log::Warning("tap on '" + t.name + "' skipped: it is not a user-interface object");
            continue;
        }
        Input::QueueTap(rt->WorldRect().center());
    }
}

// Applies the queued changes at the start of a frame.
void BeginFrame()
{
    auto& s = I();
    // Frame count is already this frame's number here.
    int frame = Time::frameCount();
    for (auto it = s.timed.begin(); it != s.timed.end();) {
        // Strictly later: a tap for frame 10 enters the queue at the start of frame 11. With the
        // queue otherwise empty, it reads as down in 11 and up in 12.
        if (frame > it->afterFrame) {
            s.queue.push_back({it->position, true});
            s.queue.push_back({it->position, false});
            it = s.timed.erase(it);
        } else {
            ++it;
        }
    }
    // Copied even when nothing is queued; otherwise GetMouseButtonDown would stay true for as long
    // as the button is held.
    s.before = s.now;
    if (!s.queue.empty()) {
        s.now = s.queue.front();
        s.queue.pop_front();
    }
    // Looked at after the state change, so that a tap found now starts on the next frame.
    PollObjectTaps();
}

void EnsureHook()
{
    if (I().hook) return;
    // Early among the begin-frame services, so that everything later in the frame sees the new state.
    I().hook = Engine::AddServiceHook(Engine::Stage::BeginFrame, BeginFrame, -100);
}

}  // namespace

Vector2 Input::mousePosition() { return I().now.position; }

bool Input::GetMouseButton(int button) { return button == 0 && I().now.down; }
bool Input::GetMouseButtonDown(int button) { return button == 0 && I().now.down && !I().before.down; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && !I().now.down && I().before.down; }

void Input::QueuePointer(Vector2 position, bool buttonDown)
{
    EnsureHook();
    I().queue.push_back({position, buttonDown});
}

void Input::QueueTap(Vector2 position)
{
    // Two entries, because one state is taken per frame: press and release must fall in different
    // frames for both edges to be seen.
    QueuePointer(position, true);
    QueuePointer(position, false);
}

void Input::QueueTapAfterFrame(int frame, Vector2 position)
{
    EnsureHook();
    I().timed.push_back({frame, position});
}

void Input::TapObjectWhenActive(std::string name, float delaySeconds)
{
    EnsureHook();
    I().objectTaps.push_back({std::move(name), delaySeconds});
}

namespace {
const EngineReset s_reset([] { Input::Reset(); });
}  // namespace

void Input::Reset()
{
    auto& s = I();
    s.now = s.before = {};
    s.queue.clear();
    s.timed.clear();
    s.objectTaps.clear();
}

}  // namespace korel
