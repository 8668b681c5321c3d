#include "render/Internal.h"

#include <korel/core/GameObject.h>
#include <korel/log/Log.h>
#include <korel/platform/Application.h>
#include <korel/render/Camera.h>
#include <korel/render/Graphics.h>
#include <korel/render/Mesh.h>
#include <korel/render/Quality.h>

#include <algorithm>
#include <unordered_set>
#include <cmath>

namespace korel {

using namespace render;

namespace {

std::vector<Camera*>& Cameras()
{
    static auto* v = new std::vector<Camera*>();
    return *v;
}
Camera* s_current = nullptr;
int s_depth = 0;  // nesting of camera renders
constexpr int kMaxNesting = 8;

// Snapshot of the enabled components of an object, for hooks that may add or destroy components.
std::vector<Ref<Component>> Behaviours(GameObject* go)
{
    std::vector<Ref<Component>> out;
    if (!go) return out;
    for (Component* c : go->components())
        if (!c->IsDestroyed() && c->enabled()) out.emplace_back(c);
    return out;
}

template <class F>
void Each(const std::vector<Ref<Component>>& comps, F f)
{
    for (auto& c : comps)
        if (Component* p = c.get(); p && p->enabled()) f(p);
}

// True when the box is at least partly inside the view volume of `clip` (projection times world-to-camera):
// outside means wholly behind one of its six planes.
bool InView(const Matrix4x4& clip, const Bounds& b)
{
    for (int row = 0; row < 3; ++row)
        for (float side : {1.0f, -1.0f}) {
            float a = clip(3, 0) + side * clip(row, 0), bb = clip(3, 1) + side * clip(row, 1),
                  c = clip(3, 2) + side * clip(row, 2), d = clip(3, 3) + side * clip(row, 3);
            // The box corner farthest along the plane's normal.
            float far = a * b.center.x + bb * b.center.y + c * b.center.z + d + std::fabs(a) * b.extents.x +
                        std::fabs(bb) * b.extents.y + std::fabs(c) * b.extents.z;
            if (far < 0) return false;
        }
    return true;
}

int QueueOf(Renderer* r)
{
    Material* m = r->sharedMaterial();
    return m ? m->renderQueue : 2000;
}

}  // namespace

Camera::Camera() { Cameras().push_back(this); }

Camera::~Camera()
{
    auto& v = Cameras();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (s_current == this) s_current = nullptr;
}

void Camera::SetTargetTexture(RenderTexture* rt) { m_target = Ref<RenderTexture>(rt); }

int Camera::pixelWidth() const
{
    int w = m_target.alive() ? m_target->width() : Screen::width();
    return std::max(1, int(std::lround(float(w) * std::clamp(rect.width, 0.0f, 1.0f))));
}

int Camera::pixelHeight() const
{
    int h = m_target.alive() ? m_target->height() : Screen::height();
    return std::max(1, int(std::lround(float(h) * std::clamp(rect.height, 0.0f, 1.0f))));
}

Rect Camera::pixelRect() const
{
    float w = float(m_target.alive() ? m_target->width() : Screen::width());
    float h = float(m_target.alive() ? m_target->height() : Screen::height());
    return {std::clamp(rect.x, 0.0f, 1.0f) * w, std::clamp(rect.y, 0.0f, 1.0f) * h, float(pixelWidth()),
            float(pixelHeight())};
}

float Camera::aspect() const { return m_aspect ? *m_aspect : float(pixelWidth()) / float(pixelHeight()); }

Matrix4x4 Camera::worldToCameraMatrix() const
{
    if (m_view) return *m_view;
    Transform* t = transform();
    Matrix4x4 world = t ? Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one()) : Matrix4x4::Identity();
    // View space is right-handed with -z forward; the world is left-handed with +z forward.
    return Matrix4x4::Scale({1, 1, -1}) * world.Inverse();
}

Matrix4x4 Camera::projectionMatrix() const
{
    if (m_proj) return *m_proj;
    float n = nearClipPlane, f = farClipPlane;
    if (!(f > n)) f = n + 0.01f;
    if (orthographic) {
        float a = aspect(), s = orthographicSize;
        return Matrix4x4::Ortho(-s * a, s * a, -s, s, n, f);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), std::max(n, 1e-4f), f);
}

void Camera::AddCommandBuffer(CameraEvent evt, std::shared_ptr<CommandBuffer> buffer)
{
    if (!buffer) return;
    m_buffers.emplace_back(evt, std::move(buffer));
}

void Camera::RemoveCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer)
{
    m_buffers.erase(std::remove_if(m_buffers.begin(), m_buffers.end(),
                                   [&](auto& b) { return b.first == evt && b.second == buffer; }),
                    m_buffers.end());
}

void Camera::RemoveCommandBuffers(CameraEvent evt)
{
    m_buffers.erase(std::remove_if(m_buffers.begin(), m_buffers.end(), [&](auto& b) { return b.first == evt; }),
                    m_buffers.end());
}

void Camera::RemoveAllCommandBuffers() { m_buffers.clear(); }

std::vector<std::shared_ptr<CommandBuffer>> Camera::GetCommandBuffers(CameraEvent evt) const
{
    std::vector<std::shared_ptr<CommandBuffer>> out;
    for (auto& b : m_buffers)
        if (b.first == evt) out.push_back(b.second);
    return out;
}

int Camera::commandBufferCount() const { return int(m_buffers.size()); }

Camera* Camera::main()
{
    for (Camera* c : Cameras())
        if (c->isActiveAndEnabled() && c->gameObject() && c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

Camera* Camera::current() { return s_current; }

std::vector<Camera*> Camera::allCameras()
{
    std::vector<Camera*> out;
    for (Camera* c : Cameras())
        if (!c->IsDestroyed() && c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

namespace {

// Runs the command buffers attached at `evt`, each into `target` with the camera's viewport and matrices.
void RunBuffers(const Camera& cam, CameraEvent evt, RenderTexture* target)
{
    auto buffers = cam.GetCommandBuffers(evt);
    if (buffers.empty()) return;
    Matrix4x4 view = State().view, proj = State().proj;
    for (auto& b : buffers) {
        BindTarget(target);
        GL::Viewport(target ? Rect{0, 0, float(target->width()), float(target->height())} : cam.pixelRect());
        State().view = view;
        State().proj = proj;
        DeviceAccess::Execute(*b, target);
    }
    BindTarget(target);
    State().view = view;
    State().proj = proj;
}

// The camera that renders now and the nesting of renders, restored on every way out of a render.
class CurrentCameraScope {
public:
    explicit CurrentCameraScope(Camera* camera) : m_previous(s_current)
    {
        ++s_depth;
        s_current = camera;
    }
    ~CurrentCameraScope()
    {
        s_current = m_previous.get();
        --s_depth;
    }
    CurrentCameraScope(const CurrentCameraScope&) = delete;
    CurrentCameraScope& operator=(const CurrentCameraScope&) = delete;

private:
    Ref<Camera> m_previous;
};

// Culling: enabled renderers on active objects whose layer the mask holds and whose bounds the view holds. Only
// renderers that will be drawn are told, once per object however many renderers it has.
std::vector<Ref<Renderer>> Cull(const Camera& cam)
{
    const Matrix4x4 clip = cam.projectionMatrix() * cam.worldToCameraMatrix();
    std::vector<Ref<Renderer>> visible;
    for (Renderer* r : AllRenderers()) {
        if (r->IsDestroyed() || !r->isActiveAndEnabled() || !r->gameObject() ||
            !(uint32_t(cam.cullingMask) & (1u << (r->gameObject()->layer & 31))))
            continue;
        std::optional<Bounds> box = r->bounds();
        if (box && InView(clip, *box)) visible.emplace_back(r);
    }
    std::unordered_set<GameObject*> notified;
    for (auto& r : visible) {
        if (!r.alive() || !notified.insert(r->gameObject()).second) continue;
        Each(Behaviours(r->gameObject()), [](Component* c) { c->OnWillRenderObject(); });
    }
    return visible;
}

// Where one render draws: the camera's target, or an intermediate image first when image hooks or a forced
// intermediate need one.
struct DrawPlan {
    RenderTexture* target = nullptr;      // the camera's (none: the screen)
    RenderTexture* drawTarget = nullptr;  // what the renderers draw into
    RenderTextureDescriptor tempDesc;     // of the intermediate images
    Rect viewport;
    bool forced = false;
    std::vector<Ref<Component>> imageHooks;
};

DrawPlan PlanDrawing(const Camera& cam, const std::vector<Ref<Component>>& comps)
{
    DrawPlan plan;
    RenderTexture* target = cam.targetTexture();
    plan.target = plan.drawTarget = target;
    for (auto& c : comps)
        if (c.alive() && c->enabled() && c->HasRenderImageHook()) plan.imageHooks.push_back(c);
    plan.viewport = cam.pixelRect();
    // Only a camera covering the whole screen is forced: the copy back covers the whole screen.
    plan.forced = plan.imageHooks.empty() && !target && cam.forceIntoRenderTexture && cam.rect == Rect{0, 0, 1, 1};
    if (plan.imageHooks.empty() && !plan.forced) return plan;
    int fullW = target ? target->width() : Screen::width(), fullH = target ? target->height() : Screen::height();
    int w = fullW, h = fullH;
    if (cam.allowDynamicResolution) {
        w = ScalableBufferManager::ScaledWidth(fullW);
        h = ScalableBufferManager::ScaledHeight(fullH);
        float sx = float(w) / float(fullW), sy = float(h) / float(fullH);
        Rect& vp = plan.viewport;
        vp = {vp.x * sx, vp.y * sy, std::max(1.0f, vp.width * sx), std::max(1.0f, vp.height * sy)};
    }
    RenderTextureFormat fmt = cam.allowHDR ? RenderTextureFormat::DefaultHDR
                                           : (target ? target->format() : RenderTextureFormat::Default);
    RenderTextureDescriptor& desc = plan.tempDesc;
    desc = RenderTextureDescriptor(w, h, fmt, 24);
    desc.msaaSamples = target ? target->antiAliasing() : 1;
    if (cam.allowMSAA) desc.msaaSamples = std::max(desc.msaaSamples, QualitySettings::antiAliasing());
    desc.msaaSamples = std::clamp(desc.msaaSamples, 1, std::max(1, MaxSamples()));
    plan.drawTarget = RenderTexture::GetTemporary(desc);
    return plan;
}

// Binds the draw target with the camera's matrices and viewport, and clears the viewport by the clear flags.
void BeginDrawing(const Camera& cam, const DrawPlan& plan)
{
    BindTarget(plan.drawTarget);
    State().view = cam.worldToCameraMatrix();
    State().proj = cam.projectionMatrix();
    State().cameraPos = cam.transform() ? cam.transform()->position() : Vector3{};
    const Rect& vp = plan.viewport;
    GL::Viewport(vp);
    if (!DeviceReady()) return;
    bool partial = vp.x > 0 || vp.y > 0 || int(vp.width) < State().width || int(vp.height) < State().height;
    if (partial) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(vp.x), GLint(vp.y), GLsizei(vp.width), GLsizei(vp.height));
    }
    switch (cam.clearFlags) {
    case CameraClearFlags::Skybox:
    case CameraClearFlags::SolidColor: render::Clear(true, true, cam.backgroundColor, 1.0f); break;
    case CameraClearFlags::Depth: render::Clear(true, false, cam.backgroundColor, 1.0f); break;
    case CameraClearFlags::Nothing: break;
    }
    glDisable(GL_SCISSOR_TEST);
}

// Opaque renderers front to back, then transparent ones back to front, with the forward command buffers around.
void DrawRenderers(const Camera& cam, const std::vector<Ref<Renderer>>& visible, const DrawPlan& plan)
{
    Vector3 camPos = State().cameraPos;
    auto distance = [&](const Ref<Renderer>& r) {
        Vector3 d = r->transform()->position() - camPos;
        return Vector3::Dot(d, d);
    };
    std::vector<Ref<Renderer>> opaque, transparent;
    for (auto& r : visible)
        if (r.alive()) (QueueOf(r.get()) < 2500 ? opaque : transparent).push_back(r);
    std::stable_sort(opaque.begin(), opaque.end(), [&](auto& a, auto& b) {
        int qa = QueueOf(a.get()), qb = QueueOf(b.get());
        return qa != qb ? qa < qb : distance(a) < distance(b);
    });
    std::stable_sort(transparent.begin(), transparent.end(), [&](auto& a, auto& b) {
        int qa = QueueOf(a.get()), qb = QueueOf(b.get());
        return qa != qb ? qa < qb : distance(a) > distance(b);
    });
    auto drawAll = [&](const std::vector<Ref<Renderer>>& list) {
        for (auto& r : list)
            if (r.alive() && r->isActiveAndEnabled()) r->Draw(cam);
    };
    RunBuffers(cam, CameraEvent::BeforeForwardOpaque, plan.drawTarget);
    GL::Viewport(plan.viewport);
    drawAll(opaque);
    RunBuffers(cam, CameraEvent::AfterForwardOpaque, plan.drawTarget);
    RunBuffers(cam, CameraEvent::BeforeForwardAlpha, plan.drawTarget);
    GL::Viewport(plan.viewport);
    drawAll(transparent);
    RunBuffers(cam, CameraEvent::AfterForwardAlpha, plan.drawTarget);
}

// From the intermediate image to the camera's target: the forced copy, or the image hooks in component order,
// each hook's destination the next one's source. Gives the camera's target as it is now (none once destroyed).
RenderTexture* FinishImage(const DrawPlan& plan, const Ref<RenderTexture>& targetRef)
{
    RenderTexture* target = plan.target;
    if (plan.forced) {
        BindTarget(nullptr);
        render::DrawFullScreen(nullptr, -1, plan.drawTarget);
        RenderTexture::ReleaseTemporary(plan.drawTarget);
    }
    if (plan.imageHooks.empty()) return target;
    RenderTexture* src = plan.drawTarget;
    for (size_t i = 0; i < plan.imageHooks.size(); ++i) {
        bool last = i + 1 == plan.imageHooks.size();
        if (target && !targetRef.alive()) target = nullptr;
        RenderTexture* dst = last ? target : RenderTexture::GetTemporary(plan.tempDesc);
        BindTarget(dst);
        if (Component* c = plan.imageHooks[i].get()) c->OnRenderImage(src, dst);
        RenderTexture::ReleaseTemporary(src);
        src = dst;
    }
    if (target && !targetRef.alive()) target = nullptr;
    BindTarget(target);
    return target;
}

}  // namespace

void Camera::Render()
{
    if (s_depth >= kMaxNesting) {
        Log::Error("Camera '" + ToString() + "': cameras rendering inside each other more than " +
                   std::to_string(kMaxNesting) + " deep; this render is skipped");
        return;
    }
    StateScope state;
    CurrentCameraScope current(this);
    Ref<Camera> self(this);
    auto comps = Behaviours(gameObject());

    Each(comps, [](Component* c) { c->OnPreCull(); });
    std::vector<Ref<Renderer>> visible = Cull(*this);
    Each(comps, [](Component* c) { c->OnPreRender(); });
    if (!self.alive()) return;

    Ref<RenderTexture> targetRef(m_target.get());
    DrawPlan plan = PlanDrawing(*this, comps);
    BeginDrawing(*this, plan);
    DrawRenderers(*this, visible, plan);
    GL::Viewport(plan.viewport);
    Each(comps, [](Component* c) { c->OnPostRender(); });
    // A hook may have destroyed the camera or its target at once: what is left of the render is dropped.
    if (!self.alive() || (plan.target && !targetRef.alive())) {
        if (plan.drawTarget != plan.target) RenderTexture::ReleaseTemporary(plan.drawTarget);
        return;
    }
    RunBuffers(*this, CameraEvent::BeforeImageEffects, plan.drawTarget);
    RenderTexture* target = FinishImage(plan, targetRef);
    if (self.alive() && (!target || targetRef.alive())) {
        RunBuffers(*this, CameraEvent::AfterImageEffects, target);
        RunBuffers(*this, CameraEvent::AfterEverything, target);
    }
}

namespace render {

void RenderCameras()
{
    auto cams = Camera::allCameras();
    // Nothing to draw and no device yet: the device stays unstarted (programs without rendering never start it).
    if (cams.empty() && !OverlayHasDrawers() && !DeviceStarted()) return;
    if (DeviceReady()) {
        BindTarget(nullptr);
        render::Clear(true, true, Color::black(), 1.0f);
    }
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    std::vector<Ref<Camera>> refs(cams.begin(), cams.end());
    for (auto& c : refs)
        if (c.alive() && c->isActiveAndEnabled()) c->Render();
    BindTarget(nullptr);
}

}  // namespace render

}  // namespace korel
