/*
 * Runs frames on a steady time step and compares an object's rotation before and after, to pin
 * down how fast, about which axis and under which conditions the component turns it. Tests that
 * need their own step call UseFrameTime before they create the object. The last test runs no
 * frames and checks only that the speed is loaded from scene text.
 */
#include "support/EngineTest.h"

#include <ObjectRotating.h>
#include <korel/core/GameObject.h>
#include <korel/scene/Scene.h>

#include <cmath>

using namespace korel;
using VarnelShading::ObjectRotating;

namespace {

class ObjectRotatingTest : public test::EngineTest {
protected:
    void UseFrameTime(double seconds)
    {
        clock = std::make_shared<VirtualClock>(seconds);
        Time::SetClock(clock);
        Time::Reset();
    }
    // Angle in degrees between two rotations.
    static float AngleBetween(Quaternion a, Quaternion b)
    {
        // A quaternion and its negative are the same rotation, so the sign of the dot product is
        // dropped. For a 2 degree turn d is cos(1°), about 0.99985, and doubling the arc cosine
        // gives 2.
        float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        // Rounding can push d slightly above 1, where acos would return NaN.
        return 2.0f * std::acos(std::min(d, 1.0f)) * Rad2Deg;
    }
};

TEST_F(ObjectRotatingTest, SixtyDegreesAtThirtyFramesTurnsTwoDegreesAFrame)
{
    UseFrameTime(1.0 / 30.0);
    auto* go = GameObject::Create("spinner");
    go->AddComponent<ObjectRotating>();
    RunFrames(2);  // the first frame has no delta; the second starts the component's steps
    Quaternion before = go->transform()->localRotation();
    RunFrames(1);
    EXPECT_NEAR(AngleBetween(before, go->transform()->localRotation()), 2.0f, 1e-2f);
    // AngleBetween has no sign, so the yaw difference is what proves the turn goes the positive
    // way.
    EXPECT_NEAR(go->transform()->localEulerAngles().y - before.EulerAngles().y, 2.0f, 1e-2f);
}

TEST_F(ObjectRotatingTest, FullTurnInSixSeconds)
{
    UseFrameTime(1.0 / 30.0);
    auto* go = GameObject::Create("spinner");
    go->AddComponent<ObjectRotating>();
    RunFrames(1);
    Quaternion start = go->transform()->localRotation();
    // 90 frames at 2 degrees each make 180.
    RunFrames(90);  // three seconds: half a turn
    EXPECT_NEAR(AngleBetween(start, go->transform()->localRotation()), 180.0f, 0.1f);
    RunFrames(90);
    EXPECT_NEAR(AngleBetween(start, go->transform()->localRotation()), 0.0f, 0.1f);
}

TEST_F(ObjectRotatingTest, NoTurnAtZeroAngleOrStoppedTime)
{
    struct Case { const char* name; float angle; float timeScale; };
    for (Case c : {Case{"zero angle", 0.0f, 1.0f}, Case{"time stopped", 60.0f, 0.0f}}) {
        SCOPED_TRACE(c.name);
        auto* go = GameObject::Create("still");
        Quaternion start = Quaternion::Euler(10, 20, 30);
        go->transform()->SetLocalRotation(start);
        go->AddComponent<ObjectRotating>()->Angle = c.angle;
        Time::SetTimeScale(c.timeScale);
        RunFrames(10);
        EXPECT_NEAR(AngleBetween(start, go->transform()->localRotation()), 0.0f, 1e-3f);
        // The time scale is global, so it is put back before the next case or frame runs.
        Time::SetTimeScale(1.0f);
        Destroy(go);
        RunFrames(1);
    }
}

TEST_F(ObjectRotatingTest, TiltedObjectSpinsAboutItsOwnUpAxis)
{
    auto* go = GameObject::Create("tilted");
    go->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 90));  // on its side: its up points along -x
    go->AddComponent<ObjectRotating>()->Angle = -45.0f;
    // Run one frame before sampling, so that the 30 frames measured below are all full steps.
    RunFrames(1);
    Vector3 upBefore = go->transform()->up();
    Vector3 fwdBefore = go->transform()->forward();
    RunFrames(30);  // half a second at 1/60: -22.5 degrees
    Vector3 up = go->transform()->up();
    EXPECT_NEAR(up.x, upBefore.x, 1e-4f);
    EXPECT_NEAR(up.y, upBefore.y, 1e-4f);
    EXPECT_NEAR(up.z, upBefore.z, 1e-4f);
    // The angle from acos is unsigned, hence 22.5 although Angle is negative.
    float turned = std::acos(std::clamp(Vector3::Dot(fwdBefore, go->transform()->forward()), -1.0f, 1.0f)) * Rad2Deg;
    EXPECT_NEAR(turned, 22.5f, 0.05f);
    // A turn about the parent's vertical would give forward an x part; about the tilted up (-x) it stays in y-z.
    EXPECT_NEAR(go->transform()->forward().x, 0.0f, 1e-4f);
}

TEST_F(ObjectRotatingTest, AngleIsReadFromSceneFiles)
{
    ASSERT_TRUE(SceneManager::LoadSceneFromText("s", R"({"objects":[{"id":1,"name":"r","components":[
        {"type":"ObjectRotating","fields":{"Angle":-12.5}}]}]})", LoadSceneMode::Single));
    auto* go = GameObject::Find("r");
    // ASSERT stops the test here, before a null object is dereferenced below.
    ASSERT_NE(go, nullptr);
    ASSERT_NE(go->GetComponent<ObjectRotating>(), nullptr);
    EXPECT_FLOAT_EQ(go->GetComponent<ObjectRotating>()->Angle, -12.5f);
}

}  // namespace
