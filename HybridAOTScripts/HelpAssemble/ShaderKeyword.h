#pragma once
#include <cstdint>

// Shader property ids of the material names the game sets by id, looked up once by the engine's name-to-id
// service. The first two are declared without a name and hold 0.
class ShaderKeyword {
public:
    ShaderKeyword() = default;

    static const int32_t _ThunderPower;
    static const int32_t _ReflactTexture;
    static const int32_t _XDir;
    static const int32_t _addColorId;
    static const int32_t _colorId;
    static const int32_t _tintColorId;
    static const int32_t _emisColorId;
    static const int32_t _amountId;
    static const int32_t _blendColorId;
    static const int32_t _outlineWidthId;
    static const int32_t _outlineColorId;
    static const int32_t _outlineColorSourceId;
    static const int32_t _specPowerId;
    static const int32_t _lightParamsId;
    static const int32_t _thunderPowerId;
    static const int32_t _AlphaId;
    static const int32_t _deathaddColorId;
    static const int32_t _dissolveSrcId;
    static const int32_t _lightDir;
    static const int32_t _clipId;
    static const int32_t _FalloffSampler;
    static const int32_t _RimLightSampler;
    static const int32_t _MainTex;
    static const int32_t _colorMask;
    static const int32_t _SrcBlend;
    static const int32_t _DstBlend;
    static const int32_t _aColorId;
    static const int32_t _StencilOprerationId;
    static const int32_t _ContourColorId;
    static const int32_t _StencilRef;
    static const int32_t _StencilReadMask;
    static const int32_t _StencilWriteMask;
    static const int32_t _addColorTOId;
    static const int32_t _blendColorTOId;
    static const int32_t _skinAddColorId;
    static const int32_t _skinBlendColorId;
};
