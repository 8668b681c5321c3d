/*
 * Draws 2D triangles in pixel coordinates over the screen, through one built-in shader and one set
 * of streaming buffers. Registered drawers are run by RunOverlay in sorting order, and they issue
 * their geometry through DrawQuad or DrawTriangles, which can also be called outside a run.
 * Everything shares one state object: the drawers, the clip rectangle, the buffers and the draw
 * counter. The clip rectangle applies to every draw after it is set, until it is cleared or the
 * current drawer ends.
 */
#include "render/Internal.h"

#include <korel/Engine.h>
#include <korel/log/Log.h>
#include <korel/render/Overlay.h>
#include <korel/render/Texture.h>

#include <algorithm>
#include <optional>

namespace korel {

using namespace render;

namespace {

struct Drawer {
    int id;
    int order;
    std::function<void()> draw;
};

struct OverlayState {
    std::vector<Drawer> drawers;
    // Ids only count up and are not restarted when the drawers are cleared, so an old id cannot
    // hit a newer drawer.
    int nextId = 1;
    // True while RunOverlay is calling drawers, whose draws are then covered by its StateScope.
    bool drawing = false;
    std::optional<Rect> clip;
    int drawCalls = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    Ref<Shader> shader;
};
// Created on first use and never deleted, so it is ready for static initialisers and still there
// during program exit.
OverlayState& O()
{
    static auto* o = new OverlayState();
    return *o;
}

// Built on first use and again if the shader was destroyed. The vertex stage maps pixels to clip
// space: on a screen 1920 wide, x = 0 becomes -1, 960 becomes 0 and 1920 becomes 1. Position (0,
// 0) is the lower left corner.
Shader* OverlayShader()
{
    auto& o = O();
    if (!o.shader.alive()) {
        o.shader = Shader::FromSource(R"(@shader Hidden/Overlay
@blend SrcAlpha OneMinusSrcAlpha One OneMinusSrcAlpha
@ztest Always
@zwrite Off
@cull Off
@pass
@vertex
out vec2 uv;
out vec4 color;
void main()
{
    uv = korel_TexCoord;
    color = korel_Color;
    gl_Position = vec4(korel_Vertex.xy / korel_ScreenParams.xy * 2.0 - 1.0, 0.0, 1.0);
}
@fragment
uniform sampler2D _MainTex;
in vec2 uv;
in vec4 color;
void main() { korel_FragColor = texture(_MainTex, uv) * color; }
)",
                                      "built-in overlay");
        if (o.shader) o.shader->hideFlags = HideFlags::HideAndDontSave;
    }
    return o.shader.get();
}

// Drawers are their registrants' to remove; the ones still registered at shutdown were left behind.
const bool s_leftovers = [] {
    // The message has to be put together before the list is cleared, because it names the orders
    // of the drawers left.
    Engine::AddLeftoverCheck([] {
        auto& o = O();
        std::string left;
        if (!o.drawers.empty()) {
            left = std::to_string(o.drawers.size()) + " overlay drawer(s) still registered (sorting orders";
            for (auto& d : o.drawers) left += " " + std::to_string(d.order);
            left += ")";
        }
        o.drawers.clear();
        o.clip.reset();
        o.drawCalls = 0;
        return left;
    });
    return true;
}();

// Layout of one vertex in the buffer: position at byte 0, UV at 8, colour at 16, 32 bytes in
// total. The attribute pointers in DrawTriangles must change along with it.
struct PackedVertex {
    float x, y, u, v, r, g, b, a;
};

}  // namespace

int Overlay::AddDrawer(int sortingOrder, std::function<void()> draw)
{
    int id = O().nextId++;
    O().drawers.push_back({id, sortingOrder, std::move(draw)});
    return id;
}

// An unknown id is ignored. During a run the new order counts from the next run on, as the current
// one works on a sorted copy.
void Overlay::SetDrawerOrder(int id, int sortingOrder)
{
    for (auto& d : O().drawers)
        if (d.id == id) d.order = sortingOrder;
}

void Overlay::RemoveDrawer(int id)
{
    auto& v = O().drawers;
    v.erase(std::remove_if(v.begin(), v.end(), [id](const Drawer& d) { return d.id == id; }), v.end());
}

void Overlay::SetClipRect(const Rect& r) { O().clip = r; }
void Overlay::ClearClipRect() { O().clip.reset(); }
int Overlay::drawCallCount() { return O().drawCalls; }

// Corners run lower left, lower right, upper left, upper right, and the two triangles share the
// edge between 1 and 2. A uv rectangle with negative height flips the image.
void Overlay::DrawQuad(const Rect& r, Texture* texture, const Rect& uv, Color color)
{
    std::vector<OverlayVertex> v = {{{r.x, r.y}, {uv.x, uv.y}, color},
                                    {{r.x + r.width, r.y}, {uv.x + uv.width, uv.y}, color},
                                    {{r.x, r.y + r.height}, {uv.x, uv.y + uv.height}, color},
                                    {{r.x + r.width, r.y + r.height}, {uv.x + uv.width, uv.y + uv.height}, color}};
    DrawTriangles(v, {0, 1, 2, 2, 1, 3}, texture);
}

// Uploads the geometry and draws it at once, so both vectors may be discarded after the call.
// Indices are checked first, because GL would otherwise fetch vertices from beyond the buffer.
void Overlay::DrawTriangles(const std::vector<OverlayVertex>& vertices, const std::vector<uint32_t>& indices,
                            Texture* texture)
{
    if (vertices.empty() || indices.size() < 3) return;
    for (uint32_t i : indices)
        if (i >= vertices.size()) {
            Log::Error("Overlay::DrawTriangles: index " + std::to_string(i) + " is out of the " +
                       std::to_string(vertices.size()) + " vertices");
            return;
        }
    if (!DeviceReady()) return;
    Shader* shader = OverlayShader();
    if (!shader) return;
    auto& o = O();
    std::optional<StateScope> scope;
    // Within RunOverlay one scope already spans all drawers, so only a call from elsewhere opens
    // its own.
    if (!o.drawing) scope.emplace();
    BindTarget(nullptr);
    if (o.clip) {
        glEnable(GL_SCISSOR_TEST);
        // Scissor coordinates are pixels from the lower left, like the vertices. Fractions are cut
        // off, and negative sizes become 0 because glScissor rejects them.
        glScissor(GLint(o.clip->x), GLint(o.clip->y), GLsizei(std::max(0.0f, o.clip->width)),
                  GLsizei(std::max(0.0f, o.clip->height)));
    }
    if (!o.vao) {
        glGenVertexArrays(1, &o.vao);
        glGenBuffers(1, &o.vbo);
        glGenBuffers(1, &o.ibo);
        glBindVertexArray(o.vao);
        glBindBuffer(GL_ARRAY_BUFFER, o.vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(PackedVertex), nullptr);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(PackedVertex), reinterpret_cast<void*>(2 * sizeof(float)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(PackedVertex), reinterpret_cast<void*>(4 * sizeof(float)));
        // The vertex array records this binding. That is why the index upload below needs no bind
        // of its own, while the vertex buffer, which is not recorded that way, is bound again each
        // time.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, o.ibo);
    }
    std::vector<PackedVertex> packed(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        auto& v = vertices[i];
        packed[i] = {v.position.x, v.position.y, v.uv.x, v.uv.y, v.color.r, v.color.g, v.color.b, v.color.a};
    }
    glBindVertexArray(o.vao);
    glBindBuffer(GL_ARRAY_BUFFER, o.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(packed.size() * sizeof(PackedVertex)), packed.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STREAM_DRAW);
    // The vertices carry no normals, so attribute 1 stays disabled and reads this constant.
    glVertexAttrib4f(1, 0, 0, -1, 0);

    // No texture, or one destroyed meanwhile: plain colour.
    Texture* tex = texture && !texture->IsDestroyed() ? texture : Texture2D::whiteTexture();
    ShaderData& data = DeviceAccess::Data(*shader);
    if (Program* prog = GetProgram(data, 0, 0)) {
        ApplyPassState(data.source.passes[0].state, true);
        glUseProgram(prog->id);
        GLint loc = glGetUniformLocation(prog->id, "korel_ScreenParams");
        glUniform4f(loc, float(ScreenWidth()), float(ScreenHeight()), 0, 0);
        // The shader samples a 2D texture; another dimension, or a texture without a GL name,
        // falls back to the empty texture.
        GLuint id = tex->dimension() == TextureDimension::Tex2D ? DeviceAccess::ForSampling(*tex) : 0;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, id ? id : EmptyTexture2D());
        glUniform1i(glGetUniformLocation(prog->id, "_MainTex"), 0);
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
        ++o.drawCalls;
    }
    // Unbinding keeps later index buffer binds from altering this vertex array, and switching the
    // scissor off keeps the clip away from other drawing.
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
}

namespace render {

bool OverlayHasDrawers() { return !O().drawers.empty(); }

// Runs the drawers from the lowest order to the highest; equal orders keep their order of
// registration. Orders 5, 0, 5 run as the second, the first, then the third.
void RunOverlay()
{
    auto& o = O();
    if (o.drawers.empty()) return;
    if (!DeviceReady()) return;
    // A drawer may add or remove drawers while it runs. Working on a copy keeps the loop valid and
    // keeps the running function alive even if it removes itself. Drawers added now start with the
    // next run.
    std::vector<Drawer> drawers = o.drawers;
    std::stable_sort(drawers.begin(), drawers.end(), [](const Drawer& a, const Drawer& b) { return a.order < b.order; });
    StateScope scope;
    BindTarget(nullptr);
    o.drawing = true;
    for (auto& d : drawers) {
        // Looks in the live list, so a drawer removed by an earlier one in this run is not called
        // any more.
        bool still = std::any_of(o.drawers.begin(), o.drawers.end(), [&](const Drawer& x) { return x.id == d.id; });
        if (!still) continue;
        // A failing drawer is logged and the remaining ones still run.
        try {
            d.draw();
        } catch (const std::exception& e) {
            Log::Error(std::string("overlay drawer failed: ") + e.what());
        }
        // A clip rectangle left set must not cut off the next drawer, also after an exception.
        o.clip.reset();
    }
    o.drawing = false;
}

}  // namespace render

}  // namespace korel
