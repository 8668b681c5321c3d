#include "Launch/ShaderVariantCollectionAotPreserve.h"

#include <gtest/gtest.h>

struct ShaderVariantCollectionAotPreserveAccess {
    static void (*Keep())() { return &ShaderVariantCollectionAotPreserve::Keep; }
};

TEST(WarmUpPreserve, KeepIsRegisteredAtTheEarliestStartUpStageOnly)
{
    using Stage = korel::RuntimeInitializeLoadType;
    auto keep = ShaderVariantCollectionAotPreserveAccess::Keep();
    EXPECT_TRUE(korel::RuntimeInitialize::IsRegistered(Stage::SubsystemRegistration, keep));
    for (Stage later : {Stage::AfterAssembliesLoaded, Stage::BeforeSplashScreen, Stage::BeforeSceneLoad, Stage::AfterSceneLoad})
        EXPECT_FALSE(korel::RuntimeInitialize::IsRegistered(later, keep)) << int(later);
}
