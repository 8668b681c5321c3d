/*
 * Turns shader property names into integer ids once, at load, so that code setting material values
 * passes an id instead of a string. MaskAlphaCurve, for example, sets its colour through _colorId
 * and its alpha through _AlphaId. The members are constants, so an id cannot be reassigned later.
 */
#include "HelpAssemble/ShaderKeyword.h"

#include <korel/render/Shader.h>

// Filled in declaration order when the library loads, before anything reads them.
const int32_t ShaderKeyword::_ThunderPower = 0;
const int32_t ShaderKeyword::_ReflactTexture = 0;
const int32_t ShaderKeyword::_XDir = korel::Shader::PropertyToID("_XDir");
const int32_t ShaderKeyword::_addColorId = korel::Shader::PropertyToID("_AddColor");
// Member and property names differ in case and suffix, and only the string decides which property
// is addressed.
const int32_t ShaderKeyword::_colorId = korel::Shader::PropertyToID("_Color");
const int32_t ShaderKeyword::_tintColorId = korel::Shader::PropertyToID("_TintColor");
const int32_t ShaderKeyword::_emisColorId = korel::Shader::PropertyToID("_EmisColor");
const int32_t ShaderKeyword::_amountId = korel::Shader::PropertyToID("_Amount");
const int32_t ShaderKeyword::_blendColorId = korel::Shader::PropertyToID("_BlendColor");
const int32_t ShaderKeyword::_outlineWidthId = korel::Shader::PropertyToID("_OutlineWidth");
const int32_t ShaderKeyword::_outlineColorId = korel::Shader::PropertyToID("_OutlineColor");
const int32_t ShaderKeyword::_outlineColorSourceId = korel::Shader::PropertyToID("_OutlineColorSource");
const int32_t ShaderKeyword::_specPowerId = korel::Shader::PropertyToID("_SpecPower");
const int32_t ShaderKeyword::_lightParamsId = korel::Shader::PropertyToID("_LightParams");
// This is the id to use for the "_ThunderPower" property; the member that is itself called
// _ThunderPower holds the constant 0.
const int32_t ShaderKeyword::_thunderPowerId = korel::Shader::PropertyToID("_ThunderPower");
const int32_t ShaderKeyword::_AlphaId = korel::Shader::PropertyToID("_Alpha");
const int32_t ShaderKeyword::_deathaddColorId = korel::Shader::PropertyToID("_DeathAddColor");
const int32_t ShaderKeyword::_dissolveSrcId = korel::Shader::PropertyToID("_DissolveSrc");
const int32_t ShaderKeyword::_lightDir = korel::Shader::PropertyToID("_LightDir");
// The member name does not mirror the property here: _clipId addresses "_ClipArea".
const int32_t ShaderKeyword::_clipId = korel::Shader::PropertyToID("_ClipArea");
const int32_t ShaderKeyword::_FalloffSampler = korel::Shader::PropertyToID("_FalloffSampler");
const int32_t ShaderKeyword::_RimLightSampler = korel::Shader::PropertyToID("_RimLightSampler");
const int32_t ShaderKeyword::_MainTex = korel::Shader::PropertyToID("_MainTex");
const int32_t ShaderKeyword::_colorMask = korel::Shader::PropertyToID("_ColorMask");
const int32_t ShaderKeyword::_SrcBlend = korel::Shader::PropertyToID("_SrcBlend");
const int32_t ShaderKeyword::_DstBlend = korel::Shader::PropertyToID("_DstBlend");
const int32_t ShaderKeyword::_aColorId = korel::Shader::PropertyToID("_aColor");
// The string is looked up exactly as spelled, so it must equal the property name in the shader.
// Changing one side alone would make the id address a different property.
const int32_t ShaderKeyword::_StencilOprerationId = korel::Shader::PropertyToID("_StencilOpreration");
const int32_t ShaderKeyword::_ContourColorId = korel::Shader::PropertyToID("_ContourColor");
const int32_t ShaderKeyword::_StencilRef = korel::Shader::PropertyToID("_StencilRef");
const int32_t ShaderKeyword::_StencilReadMask = korel::Shader::PropertyToID("_StencilReadMask");
const int32_t ShaderKeyword::_StencilWriteMask = korel::Shader::PropertyToID("_StencilWriteMask");
// "_AddColorTO" and "_AddColor" are different names with separate members, so a value set through
// _addColorId does not reach this one. The same holds for the blend pair.
const int32_t ShaderKeyword::_addColorTOId = korel::Shader::PropertyToID("_AddColorTO");
const int32_t ShaderKeyword::_blendColorTOId = korel::Shader::PropertyToID("_BlendColorTO");
// The skin colours are also properties of their own, apart from "_AddColor" and "_BlendColor".
const int32_t ShaderKeyword::_skinAddColorId = korel::Shader::PropertyToID("_SkinAddColor");
const int32_t ShaderKeyword::_skinBlendColorId = korel::Shader::PropertyToID("_SkinBlendColor");
