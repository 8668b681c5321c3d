// Shader files: the directives and sections of the engine's format, and the properties collected from their code.
#include "FuzzSupport.h"

#include <korel/render/Shader.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    korel::fuzz::Setup();
    auto shader = korel::Shader::FromSource(std::string(reinterpret_cast<const char*>(data), size), "fuzz.shader");
    if (shader.alive())
        for (int pass = 0; pass < shader->passCount(); ++pass) (void)shader->passName(pass);
    korel::fuzz::Reset();
    return 0;
}
