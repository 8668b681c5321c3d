/*
 * Checks that shader variants can be compiled ahead of their first draw, a few per call, and that
 * the start-up hook Keep compiles none. The tests gather keyword sets of one shader in a
 * collection, warm it directly or through Touch, and compare the collection's own progress with
 * the number of programs really compiled. A last test, independent of the rest, checks the fields
 * of ShaderKeyword against the property ids of their names.
 */
#include "RenderFixture.h"

#include "render/TestAccess.h"

#include "HelpAssemble/ShaderKeyword.h"
#include "Launch/ShaderVariantCollectionAotPreserve.h"

#include <korel/core/RuntimeInitialize.h>

#include <set>

// Stands at global scope, outside the unnamed namespace below, so that it is a single type which
// other headers can refer to by name.
struct ShaderVariantCollectionAotPreserveAccess {
    static void Keep() { ShaderVariantCollectionAotPreserve::Keep(); }
    static bool Touch(korel::Ref<korel::ShaderVariantCollection> c) { return ShaderVariantCollectionAotPreserve::Touch(c); }
};

namespace render_test {
namespace {

using korel::render::TestAccess;

using Access = ShaderVariantCollectionAotPreserveAccess;

class WarmUpTest : public RenderTest {
protected:
    // Two passes mean that each warmed variant raises the compiled count by two. B is listed but
    // changes no code, and still makes variants of its own.
    Ref<Shader> shader = Shader::FromSource(R"(@shader Test/Warm
@keywords A B
@pass
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() {
#ifdef A
    korel_FragColor = vec4(1.0);
#else
    korel_FragColor = vec4(0.5);
#endif
}
@pass
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() { korel_FragColor = vec4(0.0); }
)");
    Ref<ShaderVariantCollection> Collection(std::vector<std::vector<std::string>> variants)
    {
        auto c = New<ShaderVariantCollection>();
        // Each Add has to succeed, so a list with the same keyword set twice fails the test that
        // passed it.
        for (auto& k : variants) EXPECT_TRUE(c->Add({shader, k}));
        return c;
    }
};

TEST_F(WarmUpTest, CollectionsKnowTheirVariants)
{
    // The empty list is a variant too, the one without keywords.
    auto c = Collection({{}, {"A"}, {"A", "B"}});
    EXPECT_FALSE(c->Add({shader, {"B", "A"}}));  // the same set of keywords
    // A variant without a shader is refused and does not change the counts below.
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
    // False because one of the three variants is left after a budget of two.
    EXPECT_FALSE(c->WarmUpProgressively(2));
    EXPECT_EQ(c->warmedUpVariantCount(), 2);
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 4);  // two variants, both passes
    // A budget larger than the rest is fine: the one remaining variant is compiled, which takes
    // the count from 4 to 6.
    EXPECT_TRUE(c->WarmUpProgressively(5));
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 6);
    EXPECT_TRUE(c->isWarmedUp());
    c->WarmUp();  // nothing left
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 6);
}

TEST_F(WarmUpTest, KeepRunsAtTheEarliestStartUpStageAndWarmsNothing)
{
    // At least one rather than exactly one, as other linked code may register for the same stage.
    EXPECT_GE(RuntimeInitialize::registeredCount(RuntimeInitializeLoadType::SubsystemRegistration), 1);
    // Left cold on purpose, so that a start-up operation which warmed existing collections would
    // show in the count.
    auto c = Collection({{}});
    RunFrames(1);  // the start-up operations run in the first frame
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 0);
    EXPECT_FALSE(c->isWarmedUp());
    // Called directly as well, so the result does not depend on the start-up stage having run it.
    Access::Keep();
    EXPECT_EQ(TestAccess::CompiledVariantCount(*shader), 0);
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(WarmUpTest, TouchAnswersFromTheCollection)
{
    EXPECT_FALSE(Access::Touch({}));
    // This Ref was set and its object is then destroyed, unlike the empty one above; both must
    // answer false.
    auto gone = Collection({{}});
    DestroyImmediate(gone);
    EXPECT_FALSE(Access::Touch(gone));

    // Warmed up already: true, with no compile.
    auto warm = Collection({{"A"}});
    warm->WarmUp();
    // Taken after the warm-up and compared after Touch, so any compile made by Touch itself would
    // show.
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

TEST(ShaderKeywordTest, FieldsHoldTheIdsOfTheirNames)
{
    // These two fields hold 0 and not a property id. _ThunderPower is a different field from
    // _thunderPowerId, which is in the table below.
    EXPECT_EQ(ShaderKeyword::_ThunderPower, 0);
    EXPECT_EQ(ShaderKeyword::_ReflactTexture, 0);
    // Field and property names often differ, as in _clipId for "_ClipArea". The id belongs to the
    // exact string, so the spelling here has to match the one used in the shaders.
    const std::pair<int32_t, const char*> fields[] = {
        {ShaderKeyword::_XDir, "_XDir"}, {ShaderKeyword::_addColorId, "_AddColor"}, {ShaderKeyword::_colorId, "_Color"},
        {ShaderKeyword::_tintColorId, "_TintColor"}, {ShaderKeyword::_emisColorId, "_EmisColor"},
        {ShaderKeyword::_amountId, "_Amount"}, {ShaderKeyword::_blendColorId, "_BlendColor"},
        {ShaderKeyword::_outlineWidthId, "_OutlineWidth"}, {ShaderKeyword::_outlineColorId, "_OutlineColor"},
        {ShaderKeyword::_outlineColorSourceId, "_OutlineColorSource"}, {ShaderKeyword::_specPowerId, "_SpecPower"},
        {ShaderKeyword::_lightParamsId, "_LightParams"}, {ShaderKeyword::_thunderPowerId, "_ThunderPower"},
        {ShaderKeyword::_AlphaId, "_Alpha"}, {ShaderKeyword::_deathaddColorId, "_DeathAddColor"},
        {ShaderKeyword::_dissolveSrcId, "_DissolveSrc"}, {ShaderKeyword::_lightDir, "_LightDir"},
        {ShaderKeyword::_clipId, "_ClipArea"}, {ShaderKeyword::_FalloffSampler, "_FalloffSampler"},
        {ShaderKeyword::_RimLightSampler, "_RimLightSampler"}, {ShaderKeyword::_MainTex, "_MainTex"},
        {ShaderKeyword::_colorMask, "_ColorMask"}, {ShaderKeyword::_SrcBlend, "_SrcBlend"},
        {ShaderKeyword::_DstBlend, "_DstBlend"}, {ShaderKeyword::_aColorId, "_aColor"},
        {ShaderKeyword::_StencilOprerationId, "_StencilOpreration"}, {ShaderKeyword::_ContourColorId, "_ContourColor"},
        {ShaderKeyword::_StencilRef, "_StencilRef"}, {ShaderKeyword::_StencilReadMask, "_StencilReadMask"},
        {ShaderKeyword::_StencilWriteMask, "_StencilWriteMask"}, {ShaderKeyword::_addColorTOId, "_AddColorTO"},
        {ShaderKeyword::_blendColorTOId, "_BlendColorTO"}, {ShaderKeyword::_skinAddColorId, "_SkinAddColor"},
        {ShaderKeyword::_skinBlendColorId, "_SkinBlendColor"},
    };
    std::set<int32_t> ids;
    for (auto& [id, name] : fields) {
        EXPECT_EQ(id, Shader::PropertyToID(name)) << name;
        EXPECT_NE(id, 0) << name;
        ids.insert(id);
    }
    // A set drops duplicates, so 34 entries for the 34 rows prove that no two fields share an id.
    // A new row needs this number raised.
    EXPECT_EQ(ids.size(), 34u);
    // Readers anywhere see the same id, and a material set by it is read back by name.
    korel::Material m{korel::Ref<korel::Shader>()};
    // The material has no shader, so storing and reading a value must work without one.
    m.SetColor(ShaderKeyword::_colorId, korel::Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m.GetColor("_Color"), korel::Color(0.1f, 0.2f, 0.3f, 0.4f));
}

}  // namespace
}  // namespace render_test
