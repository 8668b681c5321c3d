#pragma once
// Shader files for tests.
#include <string>

namespace korel::test {

// One pass that writes the colour property "_Color"; `state` holds render-state lines ("@ztest Always\n", ...) for the pass.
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

// Two passes, the first with the keywords A and B: four variants a pass, for shader warm-up.
inline const char* const kWarmUpShaderSource = R"(@shader Test/Warm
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
)";

}  // namespace korel::test
