// MaskAlphaCurve on the engine's fixed step, in a scene.
#include "support/EngineTest.h"

#include "HelpAssemble/MaskAlphaCurve.h"
#include "HelpAssemble/ShaderKeyword.h"

#include <korel/core/GameObject.h>
#include <korel/render/Mesh.h>
#include <korel/scene/Scene.h>

#include <cmath>

namespace korel::test {
namespace {

// Drives the component on a virtual clock, so a test can say exactly how many fixed steps pass and
// compare each visible alpha with a value worked out beforehand.
class MaskAlphaCurveTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Half a fixed step a frame: at most one fixed step in any frame, so every write can be seen.
        clock = std::make_shared<VirtualClock>(0.01);
        // The clock is replaced after the base set-up and before the reset, so that time starts
        // again from the virtual clock.
        Time::SetClock(clock);
        Time::Reset();
        Time::SetFixedDeltaTime(0.02f);
    }
    // A quad with its own shared material, and the component.
    MaskAlphaCurve* Make(std::shared_ptr<AnimationCurve> curve, bool withRenderer = true)
    {
        GameObject* go = GameObject::Create("Faded");
        if (withRenderer) {
            go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Named("Quad");
            shared = New<Material>(Ref<Shader>());
            // A marker value: a run that wrote to the shared material instead of the renderer's
            // own instance would change it.
            shared->SetFloat(ShaderKeyword::_AlphaId, 0.75f);
            go->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
        }
        auto* c = go->AddComponent<MaskAlphaCurve>();
        c->curve = std::move(curve);
        return c;
    }
    // Runs frames for `seconds` of the clock, collecting each alpha that the material takes.
    std::vector<float> Writes(MaskAlphaCurve& c, double seconds)
    {
        std::vector<float> seen;
        // Starting from the present alpha keeps a value left by an earlier run from counting as a
        // write.
        float last = c.mat.alive() ? c.mat->GetFloat(ShaderKeyword::_AlphaId) : 0;
        // Rounding keeps a quotient that falls just below a whole number from losing a frame. For
        // 0.5 seconds this gives 50 frames, about 25 fixed steps.
        for (int i = 0; i < int(std::lround(seconds / 0.01)); ++i) {
            RunFrames(1);
            if (!c.mat.alive()) continue;
            float a = c.mat->GetFloat(ShaderKeyword::_AlphaId);
            // A write is seen by its change of value, so a write that repeats the last alpha is
            // missed. Tests that count writes therefore need a curve that moves at every step.
            if (a != last) seen.push_back(a);
            last = a;
        }
        return seen;
    }
    // Set by Make when it adds a renderer; null otherwise.
    Ref<Material> shared;
};

// The run times at which a run of `length` writes: one fixed step after the start, then every step, as long as
// the accumulated time is not greater than the length.
std::vector<float> RunTimes(float start, float length)
{
    std::vector<float> times;
    // The sum is built step by step in float because rounding decides whether the last step
    // counts. For a length of 0.4 the nineteenth time is near 0.38, and the twentieth is near 0.4
    // and may fall on either side of it.
    for (float t = start + 0.02f; t <= length; t += 0.02f) times.push_back(t);
    return times;
}

TEST_F(MaskAlphaCurveTest, WritesTheCurveEveryFixedStepUntilTheRunLengthPasses)
{
    auto* c = Make(std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 1, 1)));  // alpha = run time
    RunFrames(3);
    const Color sharedColor = shared->GetColor(ShaderKeyword::_colorId);
    c->Add(0.4f, Color(1, 0, 0, 1));
    EXPECT_EQ(c->mat->GetColor(ShaderKeyword::_colorId), Color(1, 0, 0, 1)) << "the colour is set at once";
    EXPECT_EQ(shared->GetColor(ShaderKeyword::_colorId), sharedColor) << "on the renderer's own material only";
    const std::vector<float> expected = RunTimes(0, 0.4f);
    ASSERT_GE(expected.size(), 19u);
    // One second is far longer than the run, so writes that went on after 0.4 would make the count
    // too large.
    std::vector<float> seen = Writes(*c, 1.0);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-6f) << "write " << i;
    EXPECT_FLOAT_EQ(c->alpha, expected.back()) << "the last alpha stays";
    EXPECT_FLOAT_EQ(shared->GetFloat(ShaderKeyword::_AlphaId), 0.75f);
}

// The constant value of the curve and the alpha that should reach the material, such as 1.5 in and
// 1 out.
struct ClampCase {
    float value, written;
};
class MaskAlphaCurveClamp : public MaskAlphaCurveTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(MaskAlphaCurveClamp, CurveValuesAreClampedToTheUnitRange)
{
    auto* c = Make(std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, GetParam().value)));
    c->Add(0.4f, Color(1, 1, 1, 1));
    // Three half-step frames are enough for a fixed step to write while the run of 0.4 is still
    // going.
    RunFrames(3);
    EXPECT_FLOAT_EQ(c->mat->GetFloat(ShaderKeyword::_AlphaId), GetParam().written);
    EXPECT_FLOAT_EQ(c->alpha, GetParam().written);
}
INSTANTIATE_TEST_SUITE_P(Values, MaskAlphaCurveClamp,
                         ::testing::Values(ClampCase{-0.5f, 0}, ClampCase{1.5f, 1}, ClampCase{0.3f, 0.3f},
                                           ClampCase{0, 0}, ClampCase{1, 1}));

TEST_F(MaskAlphaCurveTest, ARunTimeEqualToTheLengthStillWrites)
{
    Time::SetFixedDeltaTime(0.125f);  // sums exactly: the fourth step lands on 0.5 itself
    auto* c = Make(std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 1, 1)));
    c->Add(0.5f, Color(1, 1, 1, 1));
    // The clock covers eight steps of 0.125, so the four after 0.5 would show up here if the run
    // did not end.
    EXPECT_EQ(Writes(*c, 1.0), (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}));
}

// Add does not reset the accumulated time. After the first run it is already past 0.4, so a second
// run of the same length ends at its first step without writing.
TEST_F(MaskAlphaCurveTest, ASecondAddAfterAFinishedRunSetsTheColourAndEndsAtTheNextStep)
{
    auto* c = Make(std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 1, 1)));
    c->Add(0.4f, Color(1, 0, 0, 1));
    Writes(*c, 1.0);
    const float last = c->mat->GetFloat(ShaderKeyword::_AlphaId);
    Material* first = c->mat.get();

    c->Add(0.4f, Color(0, 0, 1, 1));
    EXPECT_EQ(c->mat.get(), first) << "the renderer keeps its one instance";
    EXPECT_EQ(c->mat->GetColor(ShaderKeyword::_colorId), Color(0, 0, 1, 1));
    EXPECT_TRUE(Writes(*c, 0.5).empty());
    EXPECT_FLOAT_EQ(c->mat->GetFloat(ShaderKeyword::_AlphaId), last);

    // A longer run goes on from the accumulated time rather than from the start.
    float accumulated = RunTimes(0, 0.4f).back();
    // The step that finds the time past the length still adds to it, so each ended run leaves one
    // more step behind. If the last write was near 0.4, the third run starts from about 0.44 and
    // writes near 0.46 and 0.48.
    accumulated += 0.02f;  // the step that ended the first run
    accumulated += 0.02f;  // the step that ended the second
    c->Add(0.5f, Color(0, 1, 0, 1));
    std::vector<float> seen = Writes(*c, 0.5);
    std::vector<float> expected = RunTimes(accumulated, 0.5f);
    ASSERT_EQ(seen.size(), expected.size());
    // front() on an empty vector is undefined, so the values are compared only when there are
    // some.
    if (!seen.empty()) { EXPECT_NEAR(seen.front(), expected.front(), 1e-5f); }
}

TEST_F(MaskAlphaCurveTest, WithoutAMeshRendererAddFailsAndNothingIsFaded)
{
    auto* c = Make(std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 0.5f)), false);
    EXPECT_THROW(c->Add(0.4f, Color(1, 0, 0, 1)), MissingReferenceError);
    EXPECT_FALSE(c->mat.alive());
    // Several fixed steps pass here; alpha keeps its initial 1 although the curve would give 0.5.
    RunFrames(10);
    EXPECT_FLOAT_EQ(c->alpha, 1.0f);
}

TEST_F(MaskAlphaCurveTest, ADestroyedMaterialStopsTheRunsEffect)
{
    auto* c = Make(std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 0.5f)));
    c->Add(0.4f, Color(1, 0, 0, 1));
    RunFrames(3);
    EXPECT_FLOAT_EQ(c->alpha, 0.5f);
    // The new curve makes a further write visible: alpha would go from 0.5 to 0.25 if the run
    // still evaluated it.
    c->curve = std::make_shared<AnimationCurve>(AnimationCurve::Constant(0, 1, 0.25f));
    ObjectStore::DestroyImmediate(c->mat.get());
    RunFrames(10);
    EXPECT_FLOAT_EQ(c->alpha, 0.5f);
}

TEST_F(MaskAlphaCurveTest, SceneFilesNameTheComponentWithItsCurve)
{
    const std::string scene = R"({"objects": [{"id": 1, "name": "Faded", "components": [
        {"type": "MeshFilter", "fields": {"mesh": "Quad"}},
        {"type": "MeshRenderer"},
        {"type": "MaskAlphaCurve", "fields": {"curve": [{"time": 0, "value": 1}, {"time": 0.4, "value": 0}]}}]}]})";
    ASSERT_TRUE(SceneManager::LoadSceneFromText("Fade", scene, LoadSceneMode::Single));
    RunFrames(1);
    GameObject* go = GameObject::Find("Faded");
    ASSERT_NE(go, nullptr);
    auto* c = go->GetComponent<MaskAlphaCurve>();
    ASSERT_NE(c, nullptr);
    // The scene text gives the renderer no material, so one is assigned before Add is called.
    go->GetComponent<MeshRenderer>()->SetSharedMaterial(New<Material>(Ref<Shader>()));
    ASSERT_TRUE(c->curve);
    // Halfway between the keys at 0 and 0.4, the value is halfway between 1 and 0.
    EXPECT_FLOAT_EQ(c->curve->Evaluate(0.2f), 0.5f);
    c->Add(0.4f, Color(1, 1, 1, 1));
    std::vector<float> seen = Writes(*c, 0.6);
    ASSERT_FALSE(seen.empty());
    // The last write comes near the end of the run; a straight fade gives 0.05 at 0.38.
    EXPECT_LT(seen.back(), 0.1f) << "faded out along the stored curve";
}

}  // namespace
}  // namespace korel::test
