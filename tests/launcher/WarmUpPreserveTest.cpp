#include "support/EngineTest.h"
#include "support/SceneBuilders.h"

#include "render/TestAccess.h"

#include "Launch/ShaderVariantCollectionAotPreserve.h"

#include <korel/core/RuntimeInitialize.h>
#include <korel/render/Render.h>

#include <gtest/gtest.h>

struct ShaderVariantCollectionAotPreserveAccess {
    static void (*KeepEntry())() { return &ShaderVariantCollectionAotPreserve::Keep; }
    static void Keep() { ShaderVariantCollectionAotPreserve::Keep(); }
    static bool Touch(korel::Ref<korel::ShaderVariantCollection> c) { return ShaderVariantCollectionAotPreserve::Touch(c); }
};

namespace {

using namespace korel;
using Access = ShaderVariantCollectionAotPreserveAccess;
using korel::render::TestAccess;

// A collection of the warm-up shader's variants, on a running render device.
class WarmUpPreserveOnDevice : public korel::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!SystemInfo::graphicsDeviceAvailable()) GTEST_SKIP() << "no render device on this machine";
        shader = Shader::FromSource(korel::test::kWarmUpShaderSource);
        log->Clear();  // the device's start-up line
    }
    void TearDown() override
    {
        EXPECT_EQ(GL::TakeError(), 0u);
        EngineTest::TearDown();
    }
    Ref<ShaderVariantCollection> Collection(std::vector<std::vector<std::string>> variants)
    {
        auto c = New<ShaderVariantCollection>();
        for (auto& k : variants) EXPECT_TRUE(c->Add({shader, k}));
        return c;
    }

    Ref<Shader> shader;
};

}  // namespace

TEST(WarmUpPreserve, KeepIsRegisteredAtTheEarliestStartUpStageOnly)
{
    using Stage = korel::RuntimeInitializeLoadType;
    auto keep = Access::KeepEntry();
    EXPECT_TRUE(korel::RuntimeInitialize::IsRegistered(Stage::SubsystemRegistration, keep));
    for (Stage later : {Stage::AfterAssembliesLoaded, Stage::BeforeSplashScreen, Stage::BeforeSceneLoad, Stage::AfterSceneLoad})
        EXPECT_FALSE(korel::RuntimeInitialize::IsRegistered(later, keep)) << int(later);
}

TEST_F(WarmUpPreserveOnDevice, KeepRunsAtTheEarliestStartUpStageAndWarmsNothing)
{
    EXPECT_GE(RuntimeInitialize::registeredCount(RuntimeInitializeLoadType::SubsystemRegistration), 1);
    auto c = Collection({{}});
    RunFrames(1);  // the start-up operations run in the first frame
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 0);
    EXPECT_FALSE(c->isWarmedUp());
    Access::Keep();
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 0);
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(WarmUpPreserveOnDevice, TouchAnswersFromTheCollection)
{
    EXPECT_FALSE(Access::Touch({}));
    auto gone = Collection({{}});
    DestroyImmediate(gone);
    EXPECT_FALSE(Access::Touch(gone));

    // Warmed up already: true, with no compile.
    auto warm = Collection({{"A"}});
    warm->WarmUp();
    int compiled = TestAccess::CompiledVariantCount(*shader);
    EXPECT_TRUE(Access::Touch(warm));
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), compiled);

    // Not yet: one variant per call.
    auto cold = Collection({{}, {"B"}, {"A", "B"}});
    EXPECT_FALSE(Access::Touch(cold));
    EXPECT_EQ(cold->warmedUpVariantCount(), 1);
    EXPECT_FALSE(Access::Touch(cold));
    EXPECT_EQ(cold->warmedUpVariantCount(), 2);
    EXPECT_TRUE(Access::Touch(cold));
    EXPECT_TRUE(cold->isWarmedUp());
}
