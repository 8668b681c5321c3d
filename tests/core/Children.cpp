#include "support/EngineTest.h"

#include <korel/core/GameObject.h>

#include <random>
#include <string>
#include <vector>

using namespace korel;

namespace {

class Children : public test::EngineTest {};

// A derived transform, as a rectangle is: adding one replaces the plain transform in its place in the hierarchy.
class SecondTransform : public Transform {};

// What a parent's children must be: every way of reading them agrees with the list, in its order.
void ExpectChildren(Transform* parent, const std::vector<GameObject*>& want)
{
    ASSERT_EQ(parent->childCount(), int(want.size()));
    auto kids = parent->children();
    ASSERT_EQ(kids.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(kids[i], want[i]->transform()) << "child " << i;
        ASSERT_EQ(parent->GetChild(int(i)), want[i]->transform()) << "child " << i;
        ASSERT_EQ(want[i]->transform()->GetSiblingIndex(), int(i)) << "child " << i;
        ASSERT_EQ(want[i]->transform()->parent(), parent) << "child " << i;
    }
    EXPECT_THROW(parent->GetChild(int(want.size())), std::out_of_range);
    EXPECT_THROW(parent->GetChild(-1), std::out_of_range);
}

struct OrderLog {
    std::vector<std::string> destroyed;
    // Per destroyed child: the parent's child count and its first child at that moment.
    std::vector<std::pair<int, std::string>> seen;
};
OrderLog* g_order = nullptr;

class DestroyProbe : public Component {
public:
    void OnDestroy() override
    {
        if (!g_order) return;
        g_order->destroyed.push_back(gameObject()->name());
        Transform* p = transform()->parent();
        g_order->seen.emplace_back(p ? p->childCount() : -1, p && p->childCount() ? p->GetChild(0)->gameObject()->name() : "");
    }
};

}  // namespace

// Children added, destroyed from the front, the back and the middle, moved to another parent, reordered and taken
// over by a derived transform, in a seeded random mix that reads the list only now and then (so that several
// removals meet between two reads), beside a plain list of what the children must be.
TEST_F(Children, KeepTheirOrderThroughEveryChange)
{
    std::mt19937 rng(20261231);
    GameObject* parent = GameObject::Create("parent");
    GameObject* elsewhere = GameObject::Create("elsewhere");
    std::vector<GameObject*> model, moved;
    int made = 0;
    auto add = [&] {
        GameObject* go = GameObject::Create("c" + std::to_string(made++));
        go->transform()->SetParent(parent->transform(), false);
        model.push_back(go);
    };
    auto pick = [&] { return size_t(rng() % model.size()); };
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE(step);
        // Phases that grow the list and phases that empty it, so that it runs dry and fills again.
        bool growing = (step / 500) % 2 == 0;
        int op = int(rng() % 10);
        if (model.empty() || op < (growing ? 4 : 1)) {
            add();
        } else if (op < 5) {
            DestroyImmediate(model.front());
            model.erase(model.begin());
        } else if (op < 6) {
            DestroyImmediate(model.back());
            model.pop_back();
        } else if (op < 7) {
            size_t at = pick();
            if (rng() % 2) {
                DestroyImmediate(model[at]);
            } else {
                model[at]->transform()->SetParent(elsewhere->transform(), false);
                moved.push_back(model[at]);
            }
            model.erase(model.begin() + long(at));
        } else if (op < 8) {
            size_t from = pick();
            size_t to = size_t(rng() % (model.size() + 2));  // past the end lands last
            GameObject* go = model[from];
            go->transform()->SetSiblingIndex(int(to));
            model.erase(model.begin() + long(from));
            model.insert(model.begin() + long(std::min(to, model.size())), go);
        } else if (op < 9) {
            size_t at = pick();
            model[at]->transform()->SetAsLastSibling();
            GameObject* go = model[at];
            model.erase(model.begin() + long(at));
            model.push_back(go);
        } else {
            size_t at = pick();
            if (!dynamic_cast<SecondTransform*>(model[at]->transform())) model[at]->AddComponent<SecondTransform>();
        }
        ASSERT_EQ(parent->transform()->childCount(), int(model.size()));
        if (rng() % 8 == 0) { ASSERT_NO_FATAL_FAILURE(ExpectChildren(parent->transform(), model)); }
        // Midway, right after removals from the front and the middle, the parent's own transform is replaced: the
        // children move over whole.
        if (step == 10001) {
            while (model.size() < 3) add();
            DestroyImmediate(model.front());
            model.erase(model.begin());
            DestroyImmediate(model[1]);
            model.erase(model.begin() + 1);
            Transform* old = parent->transform();
            parent->AddComponent<SecondTransform>();
            ASSERT_NE(parent->transform(), old);
            ASSERT_NO_FATAL_FAILURE(ExpectChildren(parent->transform(), model));
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectChildren(parent->transform(), model));
    ASSERT_NO_FATAL_FAILURE(ExpectChildren(elsewhere->transform(), moved));
}

// A hundred thousand children of one parent: every third from the middle, then the rest one by one from the front
// and the back, each read after its removal; the parent's own list ends empty and takes children again.
TEST_F(Children, AHundredThousandChildrenLoseMembersFromAnywhere)
{
    constexpr int kCount = 100000;
    GameObject* parent = GameObject::Create("parent");
    std::vector<GameObject*> model;
    for (int i = 0; i < kCount; ++i) {
        model.push_back(GameObject::Create("c" + std::to_string(i)));
        model.back()->transform()->SetParent(parent->transform(), false);
    }
    std::vector<GameObject*> rest;
    for (int i = 0; i < kCount; ++i)
        if (i % 3 == 1)
            DestroyImmediate(model[size_t(i)]);
        else
            rest.push_back(model[size_t(i)]);
    ASSERT_NO_FATAL_FAILURE(ExpectChildren(parent->transform(), rest));
    Transform* p = parent->transform();
    bool fromBack = false;
    for (size_t front = 0, back = rest.size(); front < back; fromBack = !fromBack) {
        GameObject* go = fromBack ? rest[--back] : rest[front++];
        DestroyImmediate(go);
        ASSERT_EQ(p->childCount(), int(back - front));
        if (front < back) {
            ASSERT_EQ(p->GetChild(0), rest[front]->transform());
            ASSERT_EQ(p->GetChild(p->childCount() - 1), rest[back - 1]->transform());
        }
    }
    EXPECT_TRUE(p->children().empty());
    GameObject* late = GameObject::Create("late");
    late->transform()->SetParent(p, false);
    ASSERT_NO_FATAL_FAILURE(ExpectChildren(p, {late}));
}

// Destroying a parent takes its children in their order; each child's destruction hook still sees itself as the
// parent's first child, with the ones after it behind.
TEST_F(Children, ADestroyedParentTakesItsChildrenInOrder)
{
    constexpr int kCount = 100000;
    OrderLog order;
    g_order = &order;
    GameObject* parent = GameObject::Create("parent");
    std::vector<Ref<GameObject>> kids;
    for (int i = 0; i < kCount; ++i) {
        GameObject* go = GameObject::Create("c" + std::to_string(i));
        go->AddComponent<DestroyProbe>();
        go->transform()->SetParent(parent->transform(), false);
        kids.emplace_back(go);
    }
    size_t before = ObjectStore::Count();
    DestroyImmediate(parent);
    g_order = nullptr;
    ASSERT_EQ(order.destroyed.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(order.destroyed[size_t(i)], "c" + std::to_string(i));
        ASSERT_EQ(order.seen[size_t(i)], std::make_pair(kCount - i, "c" + std::to_string(i))) << i;
        ASSERT_FALSE(kids[size_t(i)].alive()) << i;
    }
    // Each child went with its transform and probe, the parent with its transform.
    EXPECT_EQ(ObjectStore::Count(), before - size_t(kCount) * 3 - 2);
}
