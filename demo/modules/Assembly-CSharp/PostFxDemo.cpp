// The demo's use of the post-processing stack: the "PostFX Camera" renders its own layer through the stack into a
// texture shown in the top-right corner of the screen; a common-effect callback frames and tints that picture;
// the global switch goes off and on again at given frames after the scene starts.
#include <Effects/CommonEffect.h>
#include <PostProcessManager.h>
#include <korel/assets/Resources.h>
#include <korel/core/Component.h>
#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/render/Render.h>
#include <korel/scene/ComponentRegistry.h>

#include <optional>
#include <string>

using PostProcessing::PostProcessManager;
using PostProcessing::PostProcessRenderContext;

class PostFxDemo : public korel::Component {
public:
    std::string TypeName() const override { return "PostFxDemo"; }

    int switchOffAtFrame = 20;
    int switchOnAtFrame = 40;
    int width = 720;
    int height = 405;

    void Awake() override
    {
        auto* cam = GetComponent<korel::Camera>();
        if (!cam) {
            korel::Log::Error("[PostFxDemo] needs a camera on its object");
            return;
        }
        m_target = korel::New<korel::RenderTexture>(width, height, 24, korel::RenderTextureFormat::ARGB32);
        m_target->SetName("PostFX Camera Target");
        cam->SetTargetTexture(m_target.get());
        if (auto shader = korel::Shader::Find("Demo/PostFxFrame")) {
            m_frame = korel::New<korel::Material>(shader);
            m_frame->SetColor("_FrameColor", {0.98f, 0.82f, 0.3f, 1.0f});
            m_frame->SetColor("_TintColor", {0.3f, 0.1f, 0.5f, 0.12f});
            m_frame->SetVector("_FrameWidth", {10, 0, 0, 0});
        }
        m_drawer = korel::Overlay::AddDrawer(0, [this] {
            if (!m_target) return;
            const float margin = 24;
            korel::Rect r{float(korel::Screen::width()) - float(width) - margin,
                          float(korel::Screen::height()) - float(height) - margin, float(width), float(height)};
            korel::Overlay::DrawQuad(r, m_target.get(), korel::Color::white());
        });
    }

    void Start() override
    {
        // Keyed by this component: registering again would not add a second one.
        m_callback.emplace(this, [this](PostProcessRenderContext& ctx) { DrawFrame(ctx); });
        CommonEffectRenderer::Add(*m_callback);
    }

    void Update() override
    {
        ++m_frames;
        if (m_frames == switchOffAtFrame) {
            PostProcessManager::instance().SetSupportGlobalPostProcess(false);
            korel::Log::Info("[PostFxDemo] global post-processing off");
        } else if (m_frames == switchOnAtFrame) {
            PostProcessManager::instance().SetSupportGlobalPostProcess(true);
            korel::Log::Info("[PostFxDemo] global post-processing on");
        }
    }

    void OnDestroy() override
    {
        if (m_callback) CommonEffectRenderer::Remove(*m_callback);
        m_callback.reset();
        if (m_drawer) korel::Overlay::RemoveDrawer(m_drawer);
        m_drawer = 0;
        korel::Destroy(m_target);
        korel::Destroy(m_frame);
    }

private:
    void DrawFrame(PostProcessRenderContext& ctx)
    {
        if (!m_frame) return;
        ctx.command->SetRenderTarget(ctx.destination);
        ctx.command->DrawFullScreen(m_frame.get(), 0);
    }

    korel::Ref<korel::RenderTexture> m_target;
    korel::Ref<korel::Material> m_frame;
    std::optional<CommonEffectRenderer::RenderCallback> m_callback;
    int m_drawer = 0;
    int m_frames = 0;
};

KOREL_REGISTER_COMPONENT(PostFxDemo, "PostFxDemo", [](auto& f) {
    f.Field("switchOffAtFrame", &PostFxDemo::switchOffAtFrame)
        .Field("switchOnAtFrame", &PostFxDemo::switchOnAtFrame)
        .Field("width", &PostFxDemo::width)
        .Field("height", &PostFxDemo::height);
});
