// Engine::Shutdown returns the engine to the state of a fresh process and reports what a test left behind.
#include "support/EngineTest.h"

#include <korel/core/GameObject.h>
#include <korel/render/Graphics.h>
#include <korel/render/Overlay.h>
#include <korel/render/Shader.h>
#include <korel/routine/Routine.h>

namespace korel::test {
namespace {

// Runs the engine without the EngineTest fixture, so the tests call Engine::Shutdown themselves
// and can look at its result. The first leaves a routine, a frame hook and an overlay drawer
// behind and compares the report; the second changes global settings and checks their starting
// values afterwards. This routine suspends until the next frame without end, so it is still
// running at shutdown.
Routine Forever()
{
    for (;;) co_await NextFrame();
}

TEST(EngineReset, ShutdownReportsAndRemovesWhatNoObjectOwns)
{
    // Clears whatever ran earlier in the process, so that the later report lists just this test's
    // leftovers.
    Engine::Shutdown();
    int ran = 0;
    Engine::AddHook(Engine::Stage::BeginFrame, [&] { ++ran; });
    Overlay::AddDrawer(3, [] {});
    Scheduler::Start(nullptr, Forever());
    // Routines of objects end with them and are no leftovers.
    GameObject::Create("Owner")->AddComponent<Component>()->StartRoutine(Forever());
    Engine::RunFrame();
    EXPECT_EQ(ran, 1);

    std::vector<std::string> left = Engine::Shutdown();
    // The owned routine is not counted, so the report says 1 and not 2.
    EXPECT_EQ(left, (std::vector<std::string>{"1 routine(s) with no object still running",
                                              "1 frame hook(s) still registered",
                                              "1 overlay drawer(s) still registered (sorting orders 3)"}));
    EXPECT_EQ(Scheduler::RunningCount(), 0u);
    // A frame after the shutdown leaves the count at 1, so the hook is really gone.
    Engine::RunFrame();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(Engine::Shutdown().empty());
}

TEST(EngineReset, ServicesReturnToTheirStartingState)
{
    Screen::Reset(10, 10);
    Screen::SetResolution(64, 32);
    Application::SetPersistentDataPath("/somewhere");
    GraphicsSettings::SetEmulateGLES2(true);
    Shader::EnableKeyword("SOME_KEYWORD");
    Time::SetTimeScale(0.5f);
    // The callback outlives this test, so its counter must have static storage.
    static int resets = 0;  // registered resets stay for the process
    int before = resets;
    Engine::AddReset([] { ++resets; });
    Engine::Shutdown();
    EXPECT_EQ(resets, before + 1);
    EXPECT_EQ(Screen::width(), 2400);
    EXPECT_EQ(Screen::height(), 1080);
    EXPECT_EQ(Application::persistentDataPath(), "");
    EXPECT_FALSE(GraphicsSettings::emulateGLES2());
    EXPECT_FALSE(Shader::IsKeywordEnabled("SOME_KEYWORD"));
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

}  // namespace
}  // namespace korel::test
