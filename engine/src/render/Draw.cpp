// Drawing with a material pass: state, program, uniforms, vertex arrays.
#include "render/Internal.h"

#include <korel/render/Mesh.h>
#include <korel/render/Texture.h>
#include <korel/time/Time.h>

#include <utility>

namespace korel::render {

namespace {

// A texture used in place of a property's value for one draw. DrawFullScreen passes its source
// this way, so the caller's material is never written to.
struct Override {
    int id;
    Texture* tex;
};

GLenum ToGL(BlendFactor f)
{
    switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcColor: return GL_SRC_COLOR;
    case BlendFactor::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstColor: return GL_DST_COLOR;
    case BlendFactor::OneMinusDstColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    }
    // Reached only when the value is none of the enumerators above, such as a bad cast.
    return GL_ONE;
}

GLenum ToGL(CompareFunction f)
{
    switch (f) {
    case CompareFunction::Never: return GL_NEVER;
    case CompareFunction::Less: return GL_LESS;
    case CompareFunction::Equal: return GL_EQUAL;
    case CompareFunction::LEqual: return GL_LEQUAL;
    case CompareFunction::Greater: return GL_GREATER;
    case CompareFunction::NotEqual: return GL_NOTEQUAL;
    case CompareFunction::GEqual: return GL_GEQUAL;
    case CompareFunction::Always: return GL_ALWAYS;
    }
    return GL_LEQUAL;
}

// The material's own value wins over the global store's; without a material the global store is
// asked directly. The result is null when neither has the property.
const PropertyValue* Lookup(const Material* mat, int id)
{
    if (mat)
        if (auto* v = DeviceAccess::Find(*mat, id)) return v;
    return GlobalValue(id);
}

// The first override with this id wins, even if its texture is null. Otherwise the material or
// global value is used, and a value that is not a texture counts as none.
Texture* TextureFor(const Material* mat, int id, const std::vector<Override>& overrides)
{
    for (auto& o : overrides)
        if (o.id == id) return o.tex;
    return PropertyValue::TextureOf(Lookup(mat, id));
}

// The program must already be in use, because the glUniform calls write to the current program;
// ForPasses calls glUseProgram just before this.
void SetUniforms(const Program& prog, const Material* mat, const std::vector<Override>& overrides,
                 const Matrix4x4& model)
{
    DrawState& s = State();
    // The rightmost matrix applies first: a vertex goes through model, then view, then projection.
    Matrix4x4 vp = s.proj * s.view;
    auto mat4 = [](GLint loc, const Matrix4x4& m) {
        // A location of -1 means the program does not have this uniform, so the upload is skipped.
        if (loc >= 0) glUniformMatrix4fv(loc, 1, GL_FALSE, m.data());
    };
    mat4(prog.uObjectToWorld, model);
    mat4(prog.uWorldToObject, model.Inverse());
    mat4(prog.uV, s.view);
    mat4(prog.uP, s.proj);
    mat4(prog.uVP, vp);
    mat4(prog.uMVP, vp * model);
    // At least 1, so the divisions below never divide by zero. A width of 800 puts 1 + 1/800 =
    // 1.00125 into the third component.
    float w = float(std::max(1, s.width)), h = float(std::max(1, s.height));
    if (prog.uScreen >= 0) glUniform4f(prog.uScreen, w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h);
    float t = Time::time();
    // At t = 10 the shader sees (0.5, 10, 20, 30).
    if (prog.uTime >= 0) glUniform4f(prog.uTime, t / 20.0f, t, t * 2.0f, t * 3.0f);
    if (prog.uCamPos >= 0) glUniform4f(prog.uCamPos, s.cameraPos.x, s.cameraPos.y, s.cameraPos.z, 1.0f);

    // Each sampler gets a texture unit of its own, counted up in the order of the program's
    // uniform list.
    GLint unit = 0;
    for (const UniformInfo& u : prog.uniforms) {
        if (u.type == GL_SAMPLER_2D || u.type == GL_SAMPLER_3D) {
            Texture* tex = TextureFor(mat, u.propertyId, overrides);
            bool want3D = u.type == GL_SAMPLER_3D;
            // The unit first: a texture that uploads its pixels or sampler state now binds itself to the active
            // unit, which must not be the unit of a texture bound before it.
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            GLuint id = 0;
            // A texture is used only if its dimension fits the sampler, since GL refuses to bind a
            // texture to a target other than its own. A missing or unfit one is replaced by the
            // empty texture below.
            if (tex && (tex->dimension() == TextureDimension::Tex3D) == want3D) id = DeviceAccess::ForSampling(*tex);
            if (!id) id = want3D ? EmptyTexture3D() : EmptyTexture2D();
            glBindTexture(want3D ? GL_TEXTURE_3D : GL_TEXTURE_2D, id);
            glUniform1i(u.location, unit);
            ++unit;
            continue;
        }
        // Starts from defaults, so a property that is not set still overwrites what an earlier
        // draw left in the program's uniform.
        Vector4 v{};
        Matrix4x4 m;
        // The size comes from the texture this draw samples, overrides included, so the texel size
        // of _MainTex follows a blit's source. Without a texture, a value set under the uniform's
        // own id is used.
        if (u.texelSizeOf >= 0) {
            if (Texture* tex = TextureFor(mat, u.texelSizeOf, overrides)) v = tex->texelSize();
            else if (auto* val = Lookup(mat, u.propertyId)) v = val->v;
        } else if (auto* val = Lookup(mat, u.propertyId)) {
            // Both parts are copied whatever the value's kind. A float of 0.5 was stored in all
            // four components, so a vec4 uniform receives 0.5 four times.
            v = val->v;
            m = val->m;
        }
        switch (u.type) {
        case GL_FLOAT: glUniform1f(u.location, v.x); break;
        case GL_FLOAT_VEC2: glUniform2f(u.location, v.x, v.y); break;
        case GL_FLOAT_VEC3: glUniform3f(u.location, v.x, v.y, v.z); break;
        case GL_FLOAT_VEC4: glUniform4f(u.location, v.x, v.y, v.z, v.w); break;
        case GL_INT:
        // The conversion drops the fraction: 2.7 is uploaded as 2.
        case GL_BOOL: glUniform1i(u.location, int(v.x)); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(u.location, 1, GL_FALSE, m.data()); break;
        default: break;
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

// The full-screen quad: positions in clip space, texture coordinates 0..1.
struct Quad {
    // Zero until the first Bind creates both objects.
    GLuint vao = 0, vbo = 0;
    // Leaves the vertex array bound for the draw; DrawFullScreen unbinds it afterwards.
    void Bind()
    {
        if (!vao) {
            // Four corners of x, y, u, v each, in strip order: bottom left, bottom right, top
            // left, top right. That gives a stride of 16 bytes with the texture coordinates at
            // byte 8.
            const float data[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
            glGenVertexArrays(1, &vao);
            glGenBuffers(1, &vbo);
            glBindVertexArray(vao);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
            // The vertex array keeps the buffer it was given by glVertexAttribPointer, so
            // unbinding here does not detach it.
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        // The constant attributes below are context state and not part of the vertex array, so
        // they are set on every Bind and not just once.
        glBindVertexArray(vao);
        // Constant attributes: z 0, w 1; normal facing the viewer; white.
        glVertexAttrib4f(1, 0, 0, -1, 0);
        glVertexAttrib4f(3, 1, 1, 1, 1);
    }
};
Quad& TheQuad()
{
    static auto* q = new Quad();
    return *q;
}

// The shader of plain copies.
Shader* CopyShader()
{
    // Kept between calls, but made again once the shader object has been destroyed. When it cannot
    // be made the result is null and DrawFullScreen draws nothing.
    static Ref<Shader> s;
    if (!s.alive()) {
        s = Shader::FromSource(R"(@shader Hidden/BlitCopy
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D _MainTex;
@pass
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = texture(_MainTex, uv); }
)",
                               "built-in copy");
        if (s) s->hideFlags = HideFlags::HideAndDontSave;
    }
    return s.get();
}

// Runs `draw` once per selected pass, with that pass's state, program and uniforms already set.
// The keyword mask is worked out once and shared by all passes; a material without a shader draws
// nothing.
template <class Draw>
void ForPasses(Material& mat, int pass, const std::vector<Override>& overrides, const Matrix4x4& model,
               bool fullScreen, Draw draw)
{
    if (!mat.shader()) return;
    ShaderData& data = DeviceAccess::Data(*mat.shader());
    uint64_t mask = KeywordMask(data.source, &mat);
    // A negative pass selects all of them: with three passes, -1 gives 0 to 2, while 1 gives just
    // pass 1.
    int first = pass < 0 ? 0 : pass, last = pass < 0 ? int(data.source.passes.size()) - 1 : pass;
    for (int p = first; p <= last; ++p) {
        Program* prog = GetProgram(data, p, mask);
        // A pass whose program failed to build is left out; the other passes still draw.
        if (!prog) continue;
        ApplyPassState(data.source.passes[size_t(p)].state, fullScreen);
        glUseProgram(prog->id);
        SetUniforms(*prog, &mat, overrides, model);
        draw();
    }
}

}  // namespace

// Each setting is written in both its on and off case, so nothing carries over from the pass drawn
// before.
void ApplyPassState(const PassState& st, bool forceNoCull)
{
    if (st.blend) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(ToGL(st.src), ToGL(st.dst), ToGL(st.srcA), ToGL(st.dstA));
    } else {
        glDisable(GL_BLEND);
    }
    // The test can be off only when depth is not written either: GL writes depth only while the
    // depth test is enabled, so an Always pass that writes depth keeps it on.
    if (st.ztest == CompareFunction::Always && !st.zwrite) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(ToGL(st.ztest));
    }
    glDepthMask(st.zwrite ? GL_TRUE : GL_FALSE);
    if (st.cull != CullMode::Off && !forceNoCull) {
        glEnable(GL_CULL_FACE);
        glCullFace(st.cull == CullMode::Front ? GL_FRONT : GL_BACK);
        glFrontFace(GL_CW);  // meshes wind their front faces clockwise as seen by the camera
    } else {
        glDisable(GL_CULL_FACE);
    }
    // The colour and depth masks stay in force after the draw, and GL applies them to glClear as
    // well.
    glColorMask(st.mask[0], st.mask[1], st.mask[2], st.mask[3]);
}

void DrawMesh(Mesh& mesh, int subMesh, Material& mat, int pass, const Matrix4x4& model)
{
    if (!DeviceReady() || subMesh < 0 || subMesh >= mesh.subMeshCount()) return;
    // A target that has no storage at this point is bound again before anything is drawn into it.
    if (State().target && !State().target->IsCreated()) BindTarget(State().target);
    const auto& tris = mesh.GetTriangles(subMesh);
    if (tris.empty()) return;
    ForPasses(mat, pass, {}, model, false, [&] {
        // IndexOffset is relative to the index buffer bound here, so the mesh has to be bound
        // before the draw call.
        if (!BindMesh(mesh)) return;
        glDrawElements(GL_TRIANGLES, GLsizei(tris.size()), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(IndexOffset(mesh, subMesh)));
    });
    // The index buffer binding belongs to the vertex array, so leaving the mesh's bound would let
    // a later index buffer bind change it.
    glBindVertexArray(0);
}

// With no source, _MainTex comes from the material or the global store like any other property.
void DrawFullScreen(Material* mat, int pass, Texture* source)
{
    if (!DeviceReady()) return;
    if (State().target && !State().target->IsCreated()) BindTarget(State().target);
    static const int mainTex = Shader::PropertyToID("_MainTex");
    std::vector<Override> overrides;
    if (source) overrides.push_back({mainTex, source});
    // Every matrix is the identity for the quad.
    DrawState saved = State();
    State().view = Matrix4x4::Identity();
    State().proj = Matrix4x4::Identity();
    auto draw = [] {
        TheQuad().Bind();
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    if (mat) {
        ForPasses(*mat, pass, overrides, Matrix4x4::Identity(), true, draw);
    } else if (Shader* copy = CopyShader()) {
        // A plain copy ignores `pass` and uses the copy shader's only one.
        Material m{Ref<Shader>(copy)};
        ForPasses(m, 0, overrides, Matrix4x4::Identity(), true, draw);
    }
    glBindVertexArray(0);
    // Only the two matrices were replaced, so only they are put back; the active target stays
    // bound.
    State().view = saved.view;
    State().proj = saved.proj;
}

}  // namespace korel::render
