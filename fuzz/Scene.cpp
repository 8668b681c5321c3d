// Scene files: parsed, built with every component type of the game registered, and activated, as a scene
// loaded from a downloaded archive is.
#include "FuzzSupport.h"

#include <korel/scene/Scene.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    korel::fuzz::Setup();
    std::string text(reinterpret_cast<const char*>(data), size);
    korel::SceneManager::LoadSceneFromText("FuzzScene", text, korel::LoadSceneMode::Single);
    korel::fuzz::Reset();
    return 0;
}
