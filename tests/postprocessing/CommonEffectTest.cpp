// The callback effect: when it runs, the order of its callbacks, and what they draw.
#include "PostProcessFixture.h"

#include <string>

namespace pp_test {
namespace {

// Shared by the callbacks, which are plain functions and can hold no state of their own. Each call
// appends one letter, so the string gives both the number of calls and their order.
std::string s_calls;

void CallA(PostProcessRenderContext&) { s_calls += "A"; }
void CallB(PostProcessRenderContext&) { s_calls += "B"; }
void CallC(PostProcessRenderContext&) { s_calls += "C"; }

class CommonEffectTest : public PostProcessTest {
protected:
    void SetUp() override
    {
        PostProcessTest::SetUp();
        s_calls.clear();
    }
    void TearDown() override
    {
        // Takes all three off whatever the test did with them, so a test that fails or forgets a
        // Remove leaves none of them registered for the next one. Removing a callback that was
        // never added has to be harmless for this to work.
        for (auto* cb : {&CallA, &CallB, &CallC}) CommonEffectRenderer::Remove(cb);
        PostProcessTest::TearDown();
    }

    // A camera with the stack and a global volume whose profile holds the effect, its settings on or off.
    Ref<RenderTexture> Scene(bool effectEnabled, Color clear = {0.5f, 0.5f, 0.5f, 1})
    {
        // The camera is handed a raw pointer, so the caller keeps the returned Ref for as long as
        // frames run.
        auto rt = Target(32, 32);
        Camera* cam = MakeCamera("Cam", rt.get(), clear);
        AddLayer(cam);
        auto profile = New<PostProcessProfile>();
        profile->AddSettings<CommonEffect>()->enabled.Override(effectEnabled);
        GlobalVolume(profile);
        return rt;
    }
};

TEST_F(CommonEffectTest, RunsWhileItsSettingsOrASwitchAreOn)
{
    // The last column is the OR of the three flags before it: one of them is enough to run the
    // callbacks, even with the effect's own settings off.
    struct Case {
        const char* name;
        bool enabled, inBattle, actionEditor, runs;
    } cases[] = {
        {"settings off", false, false, false, false},
        {"settings on", true, false, false, true},
        {"settings off, in battle", false, true, false, true},
        {"settings off, action editor", false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        auto rt = Scene(c.enabled);
        // Both switches are static and are written in each case, so the value from the case before
        // cannot carry over.
        PostProcessManager::IsInBattle = c.inBattle;
        PostProcessManager::IsActionEditorMode = c.actionEditor;
        CommonEffectRenderer::Add(&CallA);
        RunFrames(2);
        // Two frames with one registered callback give "AA", one call per frame.
        EXPECT_EQ(s_calls, c.runs ? "AA" : "");
        CommonEffectRenderer::Remove(&CallA);
        Restart();
    }
}

TEST_F(CommonEffectTest, CallbacksRunInRegistrationOrderOnce)
{
    auto rt = Scene(true);
    CommonEffectRenderer::Add(&CallA);
    CommonEffectRenderer::Add(&CallB);
    CommonEffectRenderer::Add(&CallC);
    CommonEffectRenderer::Add(&CallB);  // already there
    RunFrames(2);
    // Had the second Add of B counted, two frames would give "ABCBABCB".
    EXPECT_EQ(s_calls, "ABCABC");

    s_calls.clear();
    // A is still registered, so this Add changes nothing and the single Remove takes A off
    // completely: registrations are not counted.
    CommonEffectRenderer::Add(&CallA);
    CommonEffectRenderer::Remove(&CallA);
    RunFrames(1);
    EXPECT_EQ(s_calls, "BC");
}

TEST_F(CommonEffectTest, CallbackAddedDuringTheLoopWaitsForTheNextFrame)
{
    auto rt = Scene(true);
    // Lambdas cannot be compared with each other, so the address of a static goes in as the key
    // that identifies the callback.
    static int s_key;
    CommonEffectRenderer::RenderCallback adder(&s_key, [](PostProcessRenderContext&) {
        s_calls += "+";
        CommonEffectRenderer::Add(&CallC);
    });
    CommonEffectRenderer::Add(adder);
    RunFrames(1);
    EXPECT_EQ(s_calls, "+");
    RunFrames(1);
    // The second frame runs the adder again, which appends another "+" and adds C to no effect,
    // then runs the C registered in the first frame: "+" followed by "+C".
    EXPECT_EQ(s_calls, "++C");
    CommonEffectRenderer::Remove(adder);
}

// What a callback draws through the context's command buffer shows in the camera's picture; with no callback
// the picture passes through unchanged.
TEST_F(CommonEffectTest, CallbackDrawsIntoThePicture)
{
    // The blend DstColor Zero multiplies the drawn colour by what the target already holds, so the
    // expected pixel depends on the camera's picture being there first.
    auto tint = New<Material>(Shader::FromSource(
        korel::test::ColorShaderSource("Test/Tint", "@ztest Always\n@zwrite Off\n@cull Off\n@blend DstColor Zero\n"), "tint"));
    tint->SetColor({1, 0.5f, 0, 1});
    static int s_key;
    // The lambda captures the material by reference, so it has to be removed before this test's
    // locals go.
    CommonEffectRenderer::RenderCallback draw(&s_key, [&](PostProcessRenderContext& ctx) {
        ctx.command->SetRenderTarget(ctx.destination);
        ctx.command->DrawFullScreen(tint.get(), 0);
    });
    auto rt = Scene(true, {0.8f, 0.6f, 0.4f, 1});
    RunFrames(1);
    EXPECT_RGB(rt->ReadPixel(16, 16), Color(0.8f, 0.6f, 0.4f), 2.0f / 255.0f);
    CommonEffectRenderer::Add(draw);
    RunFrames(1);
    // The picture times the tint: 0.8 * 1 = 0.8, 0.6 * 0.5 = 0.3, 0.4 * 0 = 0.
    EXPECT_RGB(rt->ReadPixel(16, 16), Color(0.8f, 0.3f, 0.0f), 2.0f / 255.0f);
    CommonEffectRenderer::Remove(draw);
    RunFrames(1);
    EXPECT_RGB(rt->ReadPixel(16, 16), Color(0.8f, 0.6f, 0.4f), 2.0f / 255.0f);
}

}  // namespace
}  // namespace pp_test
