/*
 * Checks the animation curve's evaluation, wrapping, key editing and JSON form on plain numbers,
 * without a fixture or shared state. The tests build curves from keyframes, given as time, value,
 * in-tangent, out-tangent and optional in- and out-weights, or from JSON text. Evaluate's results
 * are then compared with values worked out by hand.
 */
#include <korel/core/AnimationCurve.h>
#include <korel/scene/Json.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using korel::AnimationCurve;
using korel::Keyframe;

// Values computed by hand from the cubic Hermite segment h00 v0 + h10 m0 + h01 v1 + h11 m1.
TEST(CurveTest, EvaluatesHermiteSegmentsAndClampsOutsideTheKeys)
{
    AnimationCurve flat({Keyframe(0, 0, 0, 0), Keyframe(1, 1, 0, 0)});
    AnimationCurve straight({Keyframe(0, 0, 0, 1), Keyframe(1, 1, 1, 0)});
    // Four units wide: time 3 is a quarter of the way, so the value is 10 + 20 * 0.15625 = 13.125.
    // This shows that time and value are scaled to the segment.
    AnimationCurve wide({Keyframe(2, 10, 0, 0), Keyframe(6, 30, 0, 0)});
    struct Case {
        const char* what;
        const AnimationCurve& curve;
        float time, value;
    };
    const Case cases[] = {
        {"flat start", flat, 0, 0},
        {"flat quarter", flat, 0.25f, 0.15625f},  // 3t^2 - 2t^3
        {"flat middle", flat, 0.5f, 0.5f},
        {"flat three quarters", flat, 0.75f, 0.84375f},
        {"flat end", flat, 1, 1},
        {"straight quarter", straight, 0.25f, 0.25f},
        {"straight 0.6", straight, 0.6f, 0.6f},
        {"before the keys", flat, -3, 0},
        {"after the keys", flat, 7, 1},
        {"straight after", straight, 1.5f, 1},
        {"scaled segment middle", wide, 4, 20},
        {"scaled segment quarter", wide, 3, 13.125f},
        {"scaled before", wide, 0, 10},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.curve.Evaluate(c.time), c.value, 1e-5f);
    }
}

TEST(CurveTest, TangentsShapeTheSegmentAndInfiniteOnesStep)
{
    // Out-tangent 2 at the first key, 0 at the second: h10(0.5) = 0.125, so 0.5 + 0.125 * 2.
    AnimationCurve steep({Keyframe(0, 0, 0, 2), Keyframe(1, 1, 0, 0)});
    EXPECT_NEAR(steep.Evaluate(0.5f), 0.75f, 1e-5f);
    // An infinite tangent holds the first value up to the next key, whose own time already gives
    // the new value.
    AnimationCurve stepped({Keyframe(0, 3, 0, INFINITY), Keyframe(1, 5, 0, 0)});
    EXPECT_EQ(stepped.Evaluate(0.99f), 3);
    EXPECT_EQ(stepped.Evaluate(1), 5);
}

TEST(CurveTest, WeightsOfOneThirdGiveTheUnweightedCurveAndOthersBendIt)
{
    AnimationCurve plain({Keyframe(0, 0, 0, 1), Keyframe(2, 1, 3, 0)});
    // Handles a third of the way along a segment give the same cubic as the plain Hermite form.
    AnimationCurve thirds({Keyframe(0, 0, 0, 1, 1.0f / 3, 1.0f / 3), Keyframe(2, 1, 3, 0, 1.0f / 3, 1.0f / 3)});
    for (float t : {0.1f, 0.5f, 1.0f, 1.7f}) EXPECT_NEAR(thirds.Evaluate(t), plain.Evaluate(t), 1e-4f) << t;
    // The 0.9 weights are the two that face the segment. The curve bends but still meets both
    // keys.
    AnimationCurve heavy({Keyframe(0, 0, 0, 1, 0, 0.9f), Keyframe(2, 1, 3, 0, 0.9f, 0)});
    EXPECT_GT(std::fabs(heavy.Evaluate(0.5f) - plain.Evaluate(0.5f)), 0.01f);
    EXPECT_NEAR(heavy.Evaluate(0), 0, 1e-5f);
    EXPECT_NEAR(heavy.Evaluate(2), 1, 1e-5f);
}

TEST(CurveTest, EdgeCurvesAndWrapModes)
{
    EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0);
    EXPECT_EQ(AnimationCurve({Keyframe(3, 7)}).Evaluate(-100), 7);
    AnimationCurve loop = AnimationCurve::Linear(0, 0, 1, 1);
    loop.postWrapMode = korel::WrapMode::Loop;
    loop.preWrapMode = korel::WrapMode::PingPong;
    // Loop drops whole periods: 2.25 becomes 0.25. PingPong mirrors: -0.25 also becomes 0.25,
    // where Loop would give 0.75.
    EXPECT_NEAR(loop.Evaluate(2.25f), 0.25f, 1e-5f);
    EXPECT_NEAR(loop.Evaluate(-0.25f), 0.25f, 1e-5f);
    EXPECT_NEAR(AnimationCurve::Constant(0, 1, 4).Evaluate(0.3f), 4, 1e-6f);

    // A time that is no number gives no value, also once wrapped from infinity, rather than reading past the keys.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(loop.Evaluate(std::nanf(""))));
    EXPECT_TRUE(std::isnan(loop.Evaluate(inf)));
    EXPECT_TRUE(std::isnan(loop.Evaluate(-inf)));
    AnimationCurve clamped = AnimationCurve::Linear(0, 0, 1, 1);
    EXPECT_TRUE(std::isnan(clamped.Evaluate(std::nanf(""))));
    // Without wrapping, infinity is simply a time after the last key and clamps to its value.
    EXPECT_EQ(clamped.Evaluate(inf), 1);
}

TEST(CurveTest, KeysAreKeptSortedAndCopiedWhole)
{
    AnimationCurve c;
    EXPECT_EQ(c.AddKey(1, 10), 0);
    // AddKey returns the index after sorting: time 0 goes before time 1, so it gets 0 too.
    EXPECT_EQ(c.AddKey(0, 0), 0);
    EXPECT_EQ(c.AddKey(0.5f, 3), 1);
    EXPECT_EQ(c.AddKey(0.5f, 4), -1);  // a key already has that time
    EXPECT_EQ(c.length(), 3);
    EXPECT_EQ(c[1].value, 3);

    AnimationCurve copy;
    copy.postWrapMode = korel::WrapMode::Loop;
    copy.SetKeys(c.keys());
    c.RemoveKey(1);
    EXPECT_EQ(copy.length(), 3);  // a copy, not shared
    EXPECT_EQ(copy.postWrapMode, korel::WrapMode::Loop);  // other settings stay
    // MoveKey replaces the key and sorts again: from index 0, time 2 passes 0.5 and 1 and ends at
    // 2.
    EXPECT_EQ(copy.MoveKey(0, Keyframe(2, 1)), 2);
    EXPECT_EQ(copy[2].time, 2);
}

TEST(CurveTest, ReadsItsSceneFileForm)
{
    // Infinity is written as a string because JSON has no number for it.
    auto j = nlohmann::json::parse(R"({"keys": [{"time": 0, "value": 0, "outTangent": 1},
                                                 {"time": 1, "value": 1, "inTangent": 1},
                                                 {"time": 2, "value": 5, "inTangent": "Infinity"}],
                                       "postWrapMode": "Loop"})");
    auto c = j.get<AnimationCurve>();
    EXPECT_EQ(c.length(), 3);
    EXPECT_NEAR(c.Evaluate(0.4f), 0.4f, 1e-5f);
    // The infinite in-tangent of the last key makes its segment a step, so the value 1 is held.
    EXPECT_EQ(c.Evaluate(1.5f), 1);
    EXPECT_EQ(c.postWrapMode, korel::WrapMode::Loop);
    EXPECT_EQ(korel::CurveFromJson(nullptr), nullptr);
    EXPECT_EQ(korel::CurveFromJson(nlohmann::json::parse("[[0, 2], [1, 2]]"))->Evaluate(0.5f), 2);
    // A value of the wrong type throws instead of falling back to a default.
    EXPECT_THROW(nlohmann::json::parse(R"({"keys": [{"time": "soon"}]})").get<AnimationCurve>(), nlohmann::json::exception);
}

}  // namespace
