#pragma once
// Shader files for tests: one pass that writes the colour property "_Color".
#include <string>

namespace korel::test {

// `state` holds render-state lines ("@ztest Always\n", ...) for the pass.
inline std::string ColorShaderSource(const std::string& name, const std::string& state = "")
{
    return "@shader " + name + "\n" + state +
           "@common\n"
           "uniform vec4 _Color;\n"
           "@pass\n"
           "@vertex\n"
           "void main() { gl_Position = korel_MatrixMVP * korel_Vertex; }\n"
           "@fragment\n"
           "void main() { korel_FragColor = _Color; }\n";
}

}  // namespace korel::test
