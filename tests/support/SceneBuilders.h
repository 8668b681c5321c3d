#pragma once
// Scene objects and shaders that rendering tests build their pictures from.
#include "TestShaders.h"

#include <korel/core/GameObject.h>
#include <korel/render/Render.h>

#include <string>

namespace korel::test {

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

// Rendering fixtures derive from it, so that their tests build with the same pieces.
struct SceneBuilders {
    // A quad facing a camera that looks along +z (or any mesh by name), drawn with `mat`.
    static GameObject* MeshObject(const std::string& name, Vector3 position, Vector3 scale, Ref<Material> mat, int layer = 0,
                                  const std::string& mesh = "Quad")
    {
        GameObject* go = GameObject::Create(name);
        go->layer = layer;
        go->transform()->SetPosition(position);
        go->transform()->SetLocalScale(scale);
        go->AddComponent<MeshFilter>()->sharedMesh = Mesh::Named(mesh);
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(mat));
        return go;
    }

    // A camera at (0, 0, -10) looking along +z, rendering into `target` cleared to `clear`.
    static Camera* MakeCamera(const std::string& name, RenderTexture* target, Color clear, float depth = 0)
    {
        auto* go = GameObject::Create(name);
        go->transform()->SetPosition({0, 0, -10});
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = clear;
        cam->depth = depth;
        cam->SetTargetTexture(target);
        return cam;
    }

    // A shader whose every pass writes a colour property "_Color", over everything drawn before.
    static Ref<Shader> SolidShader()
    {
        return Shader::FromSource(ColorShaderSource("Test/Solid", "@ztest Always\n@zwrite Off\n@cull Off\n"), "solid");
    }
};

}  // namespace korel::test
