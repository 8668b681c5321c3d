#pragma once
// What tests may ask the render service beyond its public interface (tests include this private header).
namespace korel {
class Shader;
}

namespace korel::render {

struct TestAccess {
    // Programs compiled so far, over every pass and keyword variant of the shader.
    static int CompiledVariantCount(const Shader& shader);
};

}  // namespace korel::render
