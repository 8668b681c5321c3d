#include "support/EngineTest.h"

#include <korel/assets/AssetBundle.h>
#include <korel/core/GameObject.h>

#include <vector>

using namespace korel;

namespace {

class Registry : public test::EngineTest {};

}  // namespace

// A deferred destruction that was overtaken by an immediate one must not fall on an object made since, even one
// that took the same address.
TEST_F(Registry, AnOvertakenDeferredDestructionSparesNewcomers)
{
    std::vector<Ref<TextAsset>> newcomers;
    for (int i = 0; i < 100; ++i) {
        auto gone = New<TextAsset>("gone", std::vector<uint8_t>{1});
        Destroy(gone);
        DestroyImmediate(gone);
        newcomers.push_back(New<TextAsset>("new", std::vector<uint8_t>{2}));
    }
    ObjectStore::FlushDestroyed();
    for (auto& n : newcomers) EXPECT_TRUE(n.alive());
}

// Many objects and components going in any order: the registries lose exactly those.
TEST_F(Registry, ManyObjectsDestroyedInAnyOrder)
{
    const int count = 100000;
    std::vector<GameObject*> objects;
    for (int i = 0; i < count; ++i) objects.push_back(GameObject::Create("o" + std::to_string(i)));
    size_t before = ObjectStore::Count();
    for (int i = 0; i < count; i += 2) DestroyImmediate(objects[size_t(i)]);
    for (int i = count - 1; i > 0; i -= 4) Destroy(objects[size_t(i)]);
    ObjectStore::FlushDestroyed();
    int alive = 0;
    std::vector<Ref<GameObject>> refs;
    for (int i = 1; i < count; i += 4) refs.emplace_back(objects[size_t(i)]);
    for (auto& r : refs) alive += r.alive();
    EXPECT_EQ(alive, count / 4);
    EXPECT_EQ(ObjectStore::Count(), before - size_t(count / 4 * 3) * 2);  // each object had its transform
    EXPECT_EQ(GameObject::Find("o1")->name(), "o1");
    EXPECT_EQ(GameObject::Find("o3"), nullptr);
}
