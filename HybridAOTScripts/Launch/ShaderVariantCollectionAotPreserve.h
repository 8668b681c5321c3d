#pragma once
#include <korel/core/Object.h>
#include <korel/core/RuntimeInitialize.h>
#include <korel/render/Shader.h>

// Keeps the engine's shader-variant warm-up operations in the ahead-of-time build: the logic module runs
// interpreted and can call only what the build still holds. Nothing else uses this class; it has no effect
// beyond its start-up call.
class ShaderVariantCollectionAotPreserve {
public:
    ShaderVariantCollectionAotPreserve() = delete;

private:
    friend struct ShaderVariantCollectionAotPreserveAccess;  // tests
    // Runs once at the engine's earliest start-up stage.
    KOREL_PRESERVE static void Keep();
    KOREL_PRESERVE static bool Touch(korel::Ref<korel::ShaderVariantCollection> collection);
    static korel::RuntimeInitializeRegistrar s_registration;
};
