/*
 * Checks when routines hosted by a component go on, when their frames are freed and where their
 * errors end up. Each test starts coroutines with StartRoutine, moves time on with RunFrames and
 * looks at flags or steps the bodies wrote. The coroutine lambdas capture nothing and take what
 * they need as parameters, because a coroutine frame keeps its parameters but not the closure it
 * was called on. Locals passed by pointer or reference must outlive the frames that write to them.
 */
#include "support/EngineTest.h"

#include <korel/core/GameObject.h>
#include <korel/routine/Routine.h>
#include <korel/time/Time.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace korel;

namespace {

class Host : public Component {};

// Sets a flag when the frame that owns it goes away.
struct Guard {
    bool* released;
    explicit Guard(bool* r) : released(r) {}
    // Nothing else sets the flag, so true means the frame was destroyed, whether the body
    // finished, threw or was stopped.
    ~Guard() { *released = true; }
};

class Routines : public test::EngineTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the object created next needs a running engine.
        EngineTest::SetUp();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
    Host* host = nullptr;
    std::vector<std::string> steps;
};

TEST_F(Routines, EachWaitTakesItsFrames)
{
    struct Case {
        const char* name;
        // A function and not a ready condition, so that each wait is made, and starts counting,
        // inside the routine of its own case.
        std::function<WaitCondition()> wait;
        float timeScale;
        int expectedFrames;  // -1: never within the run
    };
    // At 1/64 of a second per frame, half a second is 0.5 * 64 = 32 frames. At time scale 0 scaled
    // time stands still, so that wait never ends, while real time goes on.
    const Case cases[] = {
        {"next frame", [] { return NextFrame(); }, 1, 1},
        {"half a second of real time", [] { return WaitRealtime(0.5f); }, 1, 32},
        {"real time at time scale 0", [] { return WaitRealtime(0.5f); }, 0, 32},
        {"scaled time", [] { return WaitSeconds(0.5f); }, 1, 32},
        {"scaled time at time scale 0", [] { return WaitSeconds(0.5f); }, 0, -1},
        {"until a condition",
         [] {
             // Worked out when the routine makes the wait, so the four frames count from its start
             // and not from the building of this table.
             int until = Time::frameCount() + 4;
             return WaitUntil([until] { return Time::frameCount() >= until; });
         },
         1, 4},
    };
    // A frame time that adds up exactly, so that half a second is exactly 32 frames.
    Time::SetClock(std::make_shared<VirtualClock>(1.0 / 64.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Time::SetTimeScale(c.timeScale);
        RunFrames(1);
        int startFrame = Time::frameCount();
        int resumedFrame = -1;
        auto wait = c.wait;
        host->StartRoutine([](std::function<WaitCondition()> w, int* resumed) -> Routine {
            co_await w();
            *resumed = Time::frameCount();
        }(wait, &resumedFrame));
        // Well beyond the 32 frames of the longest wait that ends, so -1 is not just a run cut
        // short.
        RunFrames(60);
        EXPECT_EQ(resumedFrame < 0 ? -1 : resumedFrame - startFrame, c.expectedFrames);
        // The wait on scaled time is still pending here. Left running, it could resume under a
        // later time scale and write to a resumedFrame that no longer exists.
        host->StopAllRoutines();
    }
}

TEST_F(Routines, FirstStepRunsAtStart)
{
    // StartRoutine runs the body up to its first co_await before it returns, so "first" is there
    // before any frame has run.
    host->StartRoutine([](std::vector<std::string>& s) -> Routine {
        s.push_back("first");
        co_await NextFrame();
        s.push_back("second");
    }(steps));
    EXPECT_EQ(steps, std::vector<std::string>{"first"});
    RunFrames(1);
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second"}));
}

TEST_F(Routines, InlineStepsAreTheCallersAndStartedOnesAreWaitedFor)
{
    auto inner = [](std::vector<std::string>& s, std::string tag) -> Routine {
        s.push_back(tag + " begin");
        co_await NextFrame();
        s.push_back(tag + " end");
    };
    int frameAfterInline = -1, frameAfterStarted = -1;
    host->StartRoutine([](Host* h, decltype(inner) in, std::vector<std::string>& s, int& a, int& b) -> Routine {
        // Awaiting the Routine itself runs it as part of this one, whereas StartRoutine below
        // makes a separate routine and awaits its handle.
        co_await in(s, "inline");
        a = Time::frameCount();
        co_await h->StartRoutine(in(s, "started"));
        b = Time::frameCount();
        s.push_back("outer end");
    }(host, inner, steps, frameAfterInline, frameAfterStarted));
    RunFrames(5);
    EXPECT_EQ(steps, (std::vector<std::string>{"inline begin", "inline end", "started begin", "started end", "outer end"}));
    // The inline part begins before the first frame and ends in frame 1. The started one begins in
    // that same frame and ends in frame 2, so neither kind of call costs a frame of its own.
    EXPECT_EQ(frameAfterInline, 1);
    // The waiting routine goes on in the frame the started one ends.
    EXPECT_EQ(frameAfterStarted, 2);
}

TEST_F(Routines, StoppingStopsTheInlineRoutineButNotOneStartedSeparately)
{
    bool inlineReleased = false, startedReleased = false, startedFinished = false;
    auto holder = [](bool* released, bool* finished, int frames) -> Routine {
        Guard g(released);
        for (int i = 0; i < frames; ++i) co_await NextFrame();
        if (finished) *finished = true;
    };
    RoutineHandle outer = host->StartRoutine([](Host* h, decltype(holder) hold, bool* a, bool* b, bool* done) -> Routine {
        // Not awaited, so it belongs to the host alone and survives the stop of outer.
        h->StartRoutine(hold(b, done, 3));
        co_await hold(a, nullptr, 100);
    }(host, holder, &inlineReleased, &startedReleased, &startedFinished));
    RunFrames(1);
    // Frees the outer frame and the inline one it is waiting on at once; the flag is checked
    // without another frame in between.
    outer.Stop();
    EXPECT_TRUE(outer.done());
    EXPECT_TRUE(inlineReleased);
    EXPECT_FALSE(startedReleased);
    // The started routine waits for three frames and has had one, so it finishes within these.
    RunFrames(3);
    EXPECT_TRUE(startedFinished);
    EXPECT_TRUE(startedReleased);
}

TEST_F(Routines, AbandonedRoutinesReleaseWhatTheyHold)
{
    struct Case {
        const char* name;
        std::function<void(Routines&, GameObject*)> abandon;
    };
    const Case cases[] = {
        {"component destroyed", [](Routines&, GameObject* go) { Destroy(RefTo(go->GetComponent<Host>())); }},
        {"object destroyed", [](Routines&, GameObject* go) { Destroy(RefTo(go)); }},
        {"object deactivated", [](Routines&, GameObject* go) { go->SetActive(false); }},
        {"all routines stopped", [](Routines&, GameObject* go) { go->GetComponent<Host>()->StopAllRoutines(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* go = GameObject::Create(c.name);
        auto* h = go->AddComponent<Host>();
        bool released = false;
        h->StartRoutine([](bool* r) -> Routine {
            Guard g(r);
            // Never ends by itself, so only abandoning the routine can set the flag.
            for (;;) co_await NextFrame();
        }(&released));
        RunFrames(1);
        EXPECT_FALSE(released);
        c.abandon(*this, go);
        // Gives ways of abandoning that do not act at once a frame to take effect.
        RunFrames(1);
        EXPECT_TRUE(released);
        // Freeing the frame is not enough: the scheduler must have dropped its entry too.
        EXPECT_EQ(Scheduler::RunningCount(), 0u);
    }
}

TEST_F(Routines, AnErrorEndsTheRoutineIsLoggedAndTheWaiterGoesOn)
{
    bool released = false, waiterWentOn = false, afterThrow = false;
    host->StartRoutine([](Host* h, bool* rel, bool* went, bool* after) -> Routine {
        // The awaited routine is a started one, so its exception stops there and is logged, and
        // the waiter resumes as if it had ended normally.
        co_await h->StartRoutine([](bool* r, bool* a) -> Routine {
            Guard g(r);
            co_await NextFrame();
            throw std::runtime_error("archive is broken");
            *a = true;
        }(rel, after));
        *went = true;
    }(host, &released, &waiterWentOn, &afterThrow));
    RunFrames(2);
    EXPECT_TRUE(released);
    EXPECT_FALSE(afterThrow);
    EXPECT_TRUE(waiterWentOn);
    ASSERT_TRUE(log->Contains("archive is broken"));
    // The assertion above makes sure the entry exists before its index is used.
    EXPECT_EQ(log->entries()[size_t(log->IndexOf("archive is broken"))].level, LogLevel::Error);
}

TEST_F(Routines, AnErrorInAnInlineRoutineCanBeCaughtByTheCaller)
{
    std::string caught;
    host->StartRoutine([](std::string* out) -> Routine {
        try {
            // Awaited inline, so the exception is thrown again at this co_await. Being caught
            // here, it must not reach the log.
            co_await []() -> Routine {
                co_await NextFrame();
                throw std::runtime_error("inner failed");
            }();
        } catch (const std::exception& e) {
            *out = e.what();
        }
    }(&caught));
    RunFrames(2);
    EXPECT_EQ(caught, "inner failed");
    EXPECT_FALSE(log->Contains("inner failed"));
}

TEST_F(Routines, StartingOnAnInactiveObjectIsAnError)
{
    host->gameObject()->SetActive(false);
    bool ran = false;
    RoutineHandle h = host->StartRoutine([](bool* r) -> Routine {
        *r = true;
        // Makes the lambda a coroutine; without any co_ keyword it would be a plain function that
        // returns no Routine.
        co_return;
    }(&ran));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(h.valid());
    EXPECT_TRUE(log->ContainsPart("'host' is inactive"));
}

// Reports through its callback after `frames` frames.
Routine ReportAfter(int frames, std::function<void(std::string)> report)
{
    // With frames at 0 the report is made in the first step. Both parameters are taken by value,
    // so the callback lives in this frame for as long as it waits.
    for (int i = 0; i < frames; ++i) co_await NextFrame();
    report("reported after " + std::to_string(frames));
}

TEST_F(Routines, AResultComesBackThroughItsCallbackAndOutlivesItsWaiter)
{
    // The callback is made inside the co_await, where a capturing lambda would be destroyed twice.
    std::string seen;
    host->StartRoutine([](Host* h, std::string* out) -> Routine {
        RoutineResult<std::string> text("nothing");
        co_await h->StartRoutine(ReportAfter(2, text.Callback()));
        *out = *text;
    }(host, &seen));
    RunFrames(3);
    EXPECT_EQ(seen, "reported after 2");

    // The waiter is stopped before the report: the report lands in the storage it shared, not in its freed frame.
    auto* reporter = GameObject::Create("reporter")->AddComponent<Host>();
    // Copies share one storage: the waiter gets a copy, its callback writes through that, and the
    // text is read here after the waiter's frame is gone.
    RoutineResult<std::string> shared;
    RoutineHandle waiter = host->StartRoutine([](Host* r, RoutineResult<std::string> text) -> Routine {
        // Runs on the reporter's own component, so stopping the waiter leaves it running.
        co_await r->StartRoutine(ReportAfter(3, text.Callback()));
    }(reporter, shared));
    RunFrames(1);
    waiter.Stop();
    EXPECT_TRUE(waiter.done());
    RunFrames(4);
    EXPECT_EQ(*shared, "reported after 3");
}

TEST_F(Routines, ARoutineCanStopItself)
{
    RoutineHandle self;
    bool after = false;
    self = host->StartRoutine([](RoutineHandle* me, bool* a) -> Routine {
        // The wait lets StartRoutine return and fill in self first; without it, the Stop below
        // would use a handle not yet assigned.
        co_await NextFrame();
        me->Stop();
        co_await NextFrame();
        *a = true;
    }(&self, &after));
    RunFrames(3);
    EXPECT_TRUE(self.done());
    EXPECT_FALSE(after);
}

}  // namespace
