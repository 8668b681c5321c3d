// A native plugin's render event: called with its id on the render device, with the GL context current, and the
// device's bindings back as they were afterwards.
#include "support/EngineTest.h"

#include <korel/render/CommandBuffer.h>
#include <korel/render/Graphics.h>
#include <korel/render/RenderTexture.h>

#include <EGL/egl.h>
#include <GLES3/gl3.h>

namespace korel::test {
namespace {

struct Seen {
    std::vector<int> ids;
    bool contextCurrent = true;
} s_seen;

// What a plugin may do: bind its own texture and framebuffer and change the pixel store and viewport.
void OnRenderEvent(int eventId)
{
    s_seen.ids.push_back(eventId);
    s_seen.contextCurrent = s_seen.contextCurrent && eglGetCurrentContext() != EGL_NO_CONTEXT;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glDeleteTextures(1, &tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 3, 3);
}

GLint Get(GLenum what)
{
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

class RenderEventTest : public EngineTest {
protected:
    void TearDown() override
    {
        s_seen = {};
        EngineTest::TearDown();
    }
};

TEST_F(RenderEventTest, PluginEventsRunOnTheDeviceAndLeaveItsBindingsAsTheyWere)
{
    ASSERT_TRUE(SystemInfo::graphicsDeviceAvailable());
    auto rt = New<RenderTexture>(64, 32, 0, RenderTextureFormat::ARGB32);
    Graphics::SetRenderTarget(rt.get());
    const GLint fbo = Get(GL_DRAW_FRAMEBUFFER_BINDING), unpack = Get(GL_UNPACK_ALIGNMENT);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);

    GL::IssuePluginEvent(&OnRenderEvent, 42);
    CommandBuffer buffer("plugin");
    buffer.IssuePluginEvent(&OnRenderEvent, 7);
    Graphics::ExecuteCommandBuffer(buffer);
    GL::IssuePluginEvent(nullptr, 9);

    EXPECT_EQ(s_seen.ids, (std::vector<int>{42, 7}));
    EXPECT_TRUE(s_seen.contextCurrent);
    EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), fbo);
    EXPECT_EQ(Get(GL_UNPACK_ALIGNMENT), unpack);
    GLint after[4];
    glGetIntegerv(GL_VIEWPORT, after);
    EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(viewport, viewport + 4));
    EXPECT_EQ(GL::TakeError(), 0u);

    // The engine draws on into its target as before.
    GL::Clear(false, true, Color(1, 0, 0, 1));
    auto pixels = rt->ReadPixels();
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(pixels.back().r, 0.99f);
    Graphics::SetRenderTarget(nullptr);
    ObjectStore::DestroyImmediate(rt.get());
}

}  // namespace
}  // namespace korel::test
