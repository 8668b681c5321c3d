// The shader property ids that the bridge's callers share.
#include "HelpAssemble/ShaderKeyword.h"

#include <korel/render/Render.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using korel::Shader;

// Checks that the shared shader property fields hold the ids the engine gives their names, then
// uses one of them on a material. The table pairs each field with its exact property name, and the
// loop compares it with Shader::PropertyToID and gathers the ids in a set. The set shows that no
// two fields share an id. Last, a colour written by id is read back by name, so both ways must
// reach the same property.
TEST(ShaderKeywordTest, FieldsHoldTheIdsOfTheirNames)
{
    // These two fields stay 0 and so stand outside the table, whose ids must not be 0.
    // "_ThunderPower" has its real id in _thunderPowerId.
    EXPECT_EQ(ShaderKeyword::_ThunderPower, 0);
    EXPECT_EQ(ShaderKeyword::_ReflactTexture, 0);
    // The spelling on the right is what counts: "_StencilOpreration" and "_ClipArea" must match
    // the property name, not the field's name.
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
    // The table has 34 rows, so a smaller set means two names gave one id. A new row needs this
    // number raised.
    EXPECT_EQ(ids.size(), 34u);
    // Readers anywhere see the same id, and a material set by it is read back by name.
    korel::Material m{korel::Ref<korel::Shader>()};
    // The material is made from an empty shader reference, so the value is kept without a shader
    // that declares the property.
    m.SetColor(ShaderKeyword::_colorId, korel::Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m.GetColor("_Color"), korel::Color(0.1f, 0.2f, 0.3f, 0.4f));
}

}  // namespace
