// The render-texture broker and the render context's screen-space temporaries.
#include "PostProcessFixture.h"

#include <PostProcessRenderContext.h>

namespace pp_test {
namespace {

class RenderTextureProxyTest : public PostProcessTest {
protected:
    // A context for a camera rendering into a 200x100 texture.
    PostProcessRenderContext& Context()
    {
        // Held in a member, since the context goes on using the camera and its target after this
        // function returns.
        m_target = Target(200, 100);
        m_context.sourceFormat = RenderTextureFormat::ARGB32;
        m_context.SetCamera(MakeCamera("Cam", m_target.get(), Color::black()));
        return m_context;
    }

private:
    Ref<RenderTexture> m_target;
    PostProcessRenderContext m_context;
};

struct NameCase {
    const char* name;
    bool development;
    // A function and not a ready texture, so that the request is made after the case has set its
    // build type.
    std::function<RenderTexture*()> get;
    std::string expected;  // empty: not renamed
};

TEST_F(RenderTextureProxyTest, NamesTexturesAfterTheirUseInDevelopmentBuilds)
{
    const NameCase cases[] = {
        {"descriptor, development", true, [] { return RenderTextureProxy::GetTemporary(RTType::ColorGrading, RenderTextureDescriptor(8, 8)); }, "ColorGrading"},
        {"sizes, development", true, [] { return RenderTextureProxy::GetTemporary(RTType::UI_RT, 8, 8); }, "UI_RT"},
        {"graphics format, development", true,
         [] { return RenderTextureProxy::GetTemporary(RTType::OnRenderImage, 8, 8, 0, GraphicsFormat::R8G8B8A8_UNorm); }, "OnRenderImage"},
        {"new, development", true, [] { return RenderTextureProxy::GetNew(RTType::PPSTargetPool, 8, 8); }, "PPSTargetPool"},
        {"descriptor, release", false, [] { return RenderTextureProxy::GetTemporary(RTType::ColorGrading, RenderTextureDescriptor(8, 8)); }, ""},
        {"new, release", false, [] { return RenderTextureProxy::GetNew(RTType::PPS, 8, 8); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before get(), because the name is decided when the texture is handed out.
        Application::SetDevelopmentBuild(c.development);
        RenderTexture* rt = c.get();
        ASSERT_NE(rt, nullptr);
        // A release build leaves the name alone. The test does not fix what that name is, it only
        // rules out the five names of uses.
        if (c.expected.empty()) {
            for (const char* n : {"UI_RT", "PPSTargetPool", "PPS", "OnRenderImage", "ColorGrading"}) EXPECT_NE(rt->name(), n);
        } else {
            EXPECT_EQ(rt->name(), c.expected);
        }
        Restart();
    }
}

// Under an OpenGL ES 2 device, half-float targets are not renderable: both variants fall back to RGB565.
TEST_F(RenderTextureProxyTest, UnsupportedFormatFallsBackToRgb565)
{
    // Set before the context is built and the formats are asked for, so that half-float counts as
    // unsupported throughout.
    GraphicsSettings::SetEmulateGLES2(true);
    // The check of the name "PPS" below needs a development build.
    Application::SetDevelopmentBuild(true);
    auto& ctx = Context();
    RenderTexture* rt = ctx.GetScreenSpaceTemporaryRT(0, RenderTextureFormat::ARGBHalf);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->format(), RenderTextureFormat::RGB565);
    EXPECT_EQ(rt->name(), "PPS");
    // The descriptor is checked as well as the texture, because callers can take it and allocate
    // for themselves.
    EXPECT_EQ(ctx.GetFinalDescriptor(0, RenderTextureFormat::ARGBHalf, RenderTextureReadWrite::Default, 0, 0).colorFormat,
              RenderTextureFormat::RGB565);
    // A supported format stays.
    EXPECT_EQ(ctx.GetFinalDescriptor(0, RenderTextureFormat::ARGB32, RenderTextureReadWrite::Default, 0, 0).colorFormat,
              RenderTextureFormat::ARGB32);
    // Temporaries go back to the broker, in line with the check for leftovers at shutdown.
    RenderTextureProxy::ReleaseTemporary(rt);
}

TEST_F(RenderTextureProxyTest, WidthAndHeightOverrides)
{
    // Zero or a negative value means the context's own size, and each axis is decided by itself:
    // 256 and 0 give 256x100.
    struct Case {
        int w, h, expectedW, expectedH;
    } cases[] = {{0, 0, 200, 100}, {-5, -1, 200, 100}, {256, 0, 256, 100}, {0, 64, 200, 64}, {256, 64, 256, 64}};
    auto& ctx = Context();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto d = ctx.GetFinalDescriptor(0, RenderTextureFormat::Default, RenderTextureReadWrite::Default, c.w, c.h);
        EXPECT_EQ(d.width, c.expectedW);
        EXPECT_EQ(d.height, c.expectedH);
        // The same overrides through the call that allocates, which has to agree with the
        // descriptor.
        RenderTexture* rt = ctx.GetScreenSpaceTemporaryRT(0, RenderTextureFormat::Default, RenderTextureReadWrite::Default, c.w, c.h);
        EXPECT_EQ(rt->width(), c.expectedW);
        EXPECT_EQ(rt->height(), c.expectedH);
        RenderTextureProxy::ReleaseTemporary(rt);
    }
}

TEST_F(RenderTextureProxyTest, PersistentTexturesPerCameraAndKey)
{
    // The tags fit a match on the ending: "UIMainCamera" counts as main and "MainCameraUI" does
    // not, so neither equality nor a search anywhere in the tag would pass.
    struct Case {
        const char* tag;
        bool main;
    } cases[] = {{"MainCamera", true}, {"UIMainCamera", true}, {"MainCameraUI", false}, {"Untagged", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        Camera* cam = MakeCamera("Main", nullptr, Color::black());
        cam->gameObject()->tag = c.tag;
        RenderTexture* first = RenderTextureProxy::GetPPSRT(cam, 7, RenderTextureDescriptor(32, 16), FilterMode::Point);
        ASSERT_NE(first, nullptr);
        // Built from the camera's name and the key, here "Main" and 7.
        EXPECT_EQ(first->name(), "Main_PPS_Proxy_7");
        EXPECT_EQ(first->filterMode(), FilterMode::Point);
        // Asking for a texture for a main camera also records it as the main target. For other
        // cameras the record must not point to it.
        EXPECT_EQ(RenderTextureProxy::MainPPSTargetRT() == first, c.main);
        // Later calls return the first texture whatever they ask for.
        EXPECT_EQ(RenderTextureProxy::GetPPSRT(cam, 7, RenderTextureDescriptor(512, 512)), first);
        // Still 32 and not 512: the second request neither resized nor replaced the texture.
        EXPECT_EQ(first->width(), 32);
        RenderTexture* other = RenderTextureProxy::GetPPSRT(cam, 8, RenderTextureDescriptor(32, 16));
        EXPECT_NE(other, first);
        // Has the same name as the first camera, so getting another texture for key 7 shows that
        // the lookup goes by the camera itself and not by its name.
        Camera* second = MakeCamera("Main", nullptr, Color::black());
        EXPECT_NE(RenderTextureProxy::GetPPSRT(second, 7, RenderTextureDescriptor(32, 16)), first);
        // Clears the record of the main target, so null is expected for all four tags.
        RenderTextureProxy::SetPPSRT(nullptr);
        EXPECT_EQ(RenderTextureProxy::MainPPSTargetRT(), nullptr);
        Restart();
    }
}

TEST_F(RenderTextureProxyTest, NewTexturesIgnoreAntiAliasingAndReleaseKeepsTheObject)
{
    // The last argument asks for 4 samples, yet the texture comes back with 1.
    RenderTexture* rt = RenderTextureProxy::GetNew(RTType::UI_RT, 16, 8, 24, RenderTextureFormat::ARGB32,
                                                   RenderTextureReadWrite::Default, 4);
    EXPECT_EQ(rt->antiAliasing(), 1);
    EXPECT_FALSE(rt->isTemporary());
    // Creates the surface first, since otherwise the check after the release would hold without
    // anything having been released.
    ASSERT_TRUE(rt->Create());
    RenderTextureProxy::ReleaseNew(rt);
    EXPECT_FALSE(rt->IsCreated());
    // Only the surface is gone. The object is still there, so pointers to it stay valid after
    // ReleaseNew.
    EXPECT_FALSE(rt->IsDestroyed());
}

TEST_F(RenderTextureProxyTest, SelectFormat)
{
    // Supplies the unsupported formats that the second and third rows depend on.
    GraphicsSettings::SetEmulateGLES2(true);
    struct Case {
        // The first format wins if it is supported, then the second, and Default is the answer
        // when neither is. In the last row both half and full float are refused.
        RenderTextureFormat primary, secondary, expected;
    } cases[] = {
        {RenderTextureFormat::ARGB32, RenderTextureFormat::RGB565, RenderTextureFormat::ARGB32},
        {RenderTextureFormat::ARGBHalf, RenderTextureFormat::RGB565, RenderTextureFormat::RGB565},
        {RenderTextureFormat::ARGBHalf, RenderTextureFormat::ARGBFloat, RenderTextureFormat::Default},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderTextureProxy::SelectFormat(c.primary, c.secondary), c.expected)
            << RenderTextureFormatName(c.primary) << ", " << RenderTextureFormatName(c.secondary);
}

}  // namespace
}  // namespace pp_test
