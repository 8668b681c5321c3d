#include "RenderFixture.h"

#include "render/TestAccess.h"

namespace render_test {
namespace {

using korel::render::TestAccess;

class WarmUpTest : public RenderTest {
protected:
    Ref<Shader> shader = Shader::FromSource(korel::test::kWarmUpShaderSource);
    Ref<ShaderVariantCollection> Collection(std::vector<std::vector<std::string>> variants)
    {
        auto c = New<ShaderVariantCollection>();
        for (auto& k : variants) EXPECT_TRUE(c->Add({shader, k}));
        return c;
    }
};

TEST_F(WarmUpTest, CollectionsKnowTheirVariants)
{
    auto c = Collection({{}, {"A"}, {"A", "B"}});
    EXPECT_FALSE(c->Add({shader, {"B", "A"}}));  // the same set of keywords
    EXPECT_FALSE(c->Add({{}, {"A"}}));
    EXPECT_EQ(c->variantCount(), 3);
    EXPECT_EQ(c->shaderCount(), 1);
    EXPECT_TRUE(c->Contains({shader, {"A"}}));
    EXPECT_TRUE(c->Remove({shader, {"A"}}));
    EXPECT_FALSE(c->Contains({shader, {"A"}}));
}

TEST_F(WarmUpTest, ProgressiveWarmUpCompilesAtMostTheBudgetPerCall)
{
    auto c = Collection({{}, {"A"}, {"B"}});
    EXPECT_FALSE(c->isWarmedUp());
    EXPECT_FALSE(c->WarmUpProgressively(2));
    EXPECT_EQ(c->warmedUpVariantCount(), 2);
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 4);  // two variants, both passes
    EXPECT_TRUE(c->WarmUpProgressively(5));
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 6);
    EXPECT_TRUE(c->isWarmedUp());
    c->WarmUp();  // nothing left
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 6);
}

}  // namespace
}  // namespace render_test
