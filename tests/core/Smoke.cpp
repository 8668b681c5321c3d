/*
 * Creates one object, runs two frames and finds it again by name.
 */
#include "support/EngineTest.h"
#include <korel/core/GameObject.h>
using namespace korel;
class Smoke : public test::EngineTest {};
TEST_F(Smoke, Runs) { auto* go = GameObject::Create("a"); RunFrames(2); EXPECT_EQ(GameObject::Find("a"), go); }
