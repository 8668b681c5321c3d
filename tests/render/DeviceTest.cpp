/*
 * Checks what the render layer reports and does on the real device, on a device cut down through
 * GraphicsSettings, and with no device at all. The first three tests run on RenderTest, which
 * skips them when no device is available and expects no GL error to be left behind. The last one
 * is a plain TEST, because the driver's environment has to be changed before the device starts. It
 * therefore makes its own log capture and shuts the engine down itself.
 */
#include "RenderFixture.h"
#include "support/FreshProcess.h"

#include <cstdlib>

namespace render_test {
namespace {

class CapabilityTest : public RenderTest {};

TEST_F(CapabilityTest, EmulationSettingsSwitchTheDevicesAnswers)
{
    struct Case {
        const char* what;
        bool gles2, no3D;
        GraphicsDeviceType type;
        bool has3D, hdrTargets;
        const char* version;
    };
    // The two switches overlap. `no3D` alone takes away only the volume textures, so the type
    // stays OpenGLES3 and the HDR targets remain. `gles2` takes away volume textures, HDR targets
    // and multisampling, whatever `no3D` says.
    const Case cases[] = {
        {"real device", false, false, GraphicsDeviceType::OpenGLES3, true, true, "OpenGL ES 3.0"},
        {"no 3D textures", false, true, GraphicsDeviceType::OpenGLES3, false, true, "OpenGL ES 3.0"},
        {"OpenGL ES 2", true, false, GraphicsDeviceType::OpenGLES2, false, false, "OpenGL ES 2.0"},
        {"both", true, true, GraphicsDeviceType::OpenGLES2, false, false, "OpenGL ES 2.0"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both switches are set for every row, so no row inherits a setting from the one before
        // it.
        GraphicsSettings::SetEmulateGLES2(c.gles2);
        GraphicsSettings::SetNo3DTextures(c.no3D);
        EXPECT_EQ(SystemInfo::graphicsDeviceType(), c.type);
        // rfind with position 0 yields 0 only when the string begins with the version, so any text
        // may follow it.
        EXPECT_EQ(SystemInfo::graphicsDeviceVersion().rfind(c.version, 0), 0u) << SystemInfo::graphicsDeviceVersion();
        EXPECT_EQ(SystemInfo::supports3DTextures(), c.has3D);
        EXPECT_EQ(SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::DefaultHDR), c.hdrTargets);
        EXPECT_EQ(SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::ARGBFloat), c.hdrTargets);
        EXPECT_TRUE(SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::ARGB32));
        EXPECT_TRUE(SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::RGB565));
        auto formats = SystemInfo::supportedRenderTextureFormats();
        // Counting, rather than searching, also catches a format that is listed twice.
        EXPECT_EQ(std::count(formats.begin(), formats.end(), RenderTextureFormat::ARGBHalf), c.hdrTargets ? 1 : 0);
        // Textures are made as the device gives them: an OpenGL ES 2 device falls back to 8-bit colour and
        // renders without multisampling.
        const RenderTextureFormat hdr = c.hdrTargets ? RenderTextureFormat::ARGBHalf : RenderTextureFormat::ARGB32;
        EXPECT_EQ(SystemInfo::defaultHDRFormat(), hdr);
        EXPECT_TRUE(SystemInfo::SupportsRenderTextureFormat(SystemInfo::defaultHDRFormat()));
        EXPECT_EQ(SystemInfo::maxRenderTextureSamples() > 1, !c.gles2);
        for (RenderTextureFormat asked : {RenderTextureFormat::DefaultHDR, RenderTextureFormat::ARGBFloat}) {
            RenderTexture* rt = RenderTexture::GetTemporary(4, 4, 24, asked, RenderTextureReadWrite::Default, 4);
            // A supported format is kept as it was asked for: DefaultHDR stays DefaultHDR here,
            // although defaultHDRFormat() answers ARGBHalf. Without HDR targets both requests end
            // as ARGB32.
            EXPECT_EQ(rt->format(), c.hdrTargets ? asked : RenderTextureFormat::ARGB32);
            EXPECT_EQ(rt->antiAliasing(), c.gles2 ? 1 : 4);
            // A made texture's descriptor already fits the device, so running it through MadeFrom
            // again must change nothing.
            EXPECT_EQ(RenderTexture::MadeFrom(rt->descriptor()), rt->descriptor());
            // A later change passes the same device limit as the request did: 8 is taken on the
            // real device and stays 1 under OpenGL ES 2.
            rt->SetAntiAliasing(8);
            EXPECT_EQ(rt->antiAliasing(), c.gles2 ? 1 : 8);
            RenderTexture::ReleaseTemporary(rt);
        }
    }
}

TEST_F(CapabilityTest, VolumeTexturesSampleAsVolumes)
{
    auto vol = New<Texture3D>(2, 2, 2, TextureFormat::ARGB32, false);
    std::vector<Color> px(8);
    // The three bits of i are the texel's x, y and z, with x running fastest, so each texel's
    // colour equals its own coordinates. Texel 5 is binary 101, at (1, 0, 1), and holds (1, 0, 1).
    for (int i = 0; i < 8; ++i) px[size_t(i)] = Color(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), 1);
    vol->SetPixels(px);
    // Point filtering returns one texel unblended, so the exact corner colour can be expected.
    vol->SetFilterMode(FilterMode::Point);
    vol->SetWrapMode(TextureWrapMode::Clamp);
    vol->Apply(false);
    EXPECT_EQ(vol->GetPixel(1, 0, 1), Color(1, 0, 1, 1));
    auto s = Shader::FromSource(R"(@shader Test/Volume
@ztest Always
@zwrite Off
@common
uniform sampler3D _Volume;
uniform vec4 _At;
@pass
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() { korel_FragColor = texture(_Volume, _At.xyz); }
)");
    auto mat = New<Material>(s);
    mat->SetTexture("_Volume", vol.get());
    auto rt = MakeTarget(2, 2, RenderTextureFormat::ARGB32, 0);
    Graphics::SetRenderTarget(rt.get());
    // With two texels along each axis, 0.25 and 0.75 are the texel centres: 0.75 * 2 = 1.5 falls
    // in texel 1 and 0.25 * 2 = 0.5 in texel 0. This reads texel (1, 0, 1).
    mat->SetVector("_At", Vector4(0.75f, 0.25f, 0.75f, 0));
    Graphics::DrawFullScreen(mat.get());
    EXPECT_COLOR(rt->ReadPixel(0, 0), Color(1, 0, 1, 1));
    mat->SetVector("_At", Vector4(0.25f, 0.75f, 0.25f, 0));
    Graphics::DrawFullScreen(mat.get());
    EXPECT_COLOR(rt->ReadPixel(0, 0), Color(0, 1, 0, 1));

    // A 2D texture where a volume is expected reads as nothing.
    mat->SetTexture("_Volume", Texture2D::whiteTexture());
    Graphics::DrawFullScreen(mat.get());
    EXPECT_COLOR(rt->ReadPixel(0, 0), Color(0, 0, 0, 0));
}

TEST_F(CapabilityTest, TexturePixelsKeepWhatTheirFormatHolds)
{
    Texture2D rgba(4, 2, TextureFormat::RGBA32, false, true);
    EXPECT_TRUE(rgba.isLinear());
    // Channels are clamped to 0..1 and rounded to 8 bits: 0.5 * 255 = 127.5 becomes 128, 0.25 *
    // 255 = 63.75 becomes 64, 2.0 becomes 1 and -1.0 becomes 0.
    rgba.SetPixel(1, 1, Color(0.5f, 2.0f, -1.0f, 0.25f));
    EXPECT_COLOR(rgba.GetPixel(1, 1), Color(128 / 255.0f, 1, 0, 64 / 255.0f));
    rgba.SetPixel(9, 9, Color::white());  // outside: ignored
    rgba.SetPixels(std::vector<Color>(3));
    EXPECT_TRUE(log->ContainsPart("3 pixels given, the texture has 8"));
    Texture2D half(2, 2, TextureFormat::RGBAHalf, false);
    // A half float holds 3.5 exactly, so this compares without a tolerance.
    half.SetPixel(0, 0, Color(3.5f, 0, 0, 1));
    EXPECT_EQ(half.GetPixel(0, 0).r, 3.5f);
    Texture2D alpha(1, 1, TextureFormat::Alpha8, false);
    // Only alpha is stored, 0.6 * 255 = 153, and the colour reads back as white.
    alpha.SetPixel(0, 0, Color(0.2f, 0.3f, 0.4f, 0.6f));
    EXPECT_COLOR(alpha.GetPixel(0, 0), Color(1, 1, 1, 153 / 255.0f));
    // Pixels lie row by row, so (1, 1) in a texture 4 wide is index 5. It still has its value
    // after the two bad writes above.
    EXPECT_EQ(rgba.GetPixels32()[size_t(1 * 4 + 1)], (Color32{128, 255, 0, 64}));
    // The levels are 8, 4, 2 and 1 pixels wide.
    EXPECT_EQ(Texture2D(8, 8, TextureFormat::RGBA32, true).mipmapCount(), 4);
    // Sizes are limited at both ends: 1048576 comes down to 16384 and 0 goes up to 1.
    Texture2D huge(1 << 20, 0);
    EXPECT_EQ(huge.width(), 16384);
    EXPECT_EQ(huge.height(), 1);
    EXPECT_TRUE(log->ContainsPart("Texture2D: size 0 changed to 1"));
    EXPECT_FALSE(huge.LoadImage({1, 2, 3}));
}

// Without a device (no EGL driver here), rendering calls do nothing and nothing crashes. The device starts once
// per process, and the driver's environment stays for the child processes of later tests.
TEST(DeviceUnavailable, LogsOnceAndTurnsRenderingCallsIntoNoOps)
{
    if (!korel::test::InFreshProcess()) return;
    // This must come before the first call that needs the device. The final 1 replaces a value the
    // environment may already have.
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    korel::LogCapture log;
    korel::Log::SetConsole(false);
    Screen::Reset(32, 16);
    EXPECT_FALSE(SystemInfo::graphicsDeviceAvailable());
    EXPECT_EQ(SystemInfo::graphicsDeviceType(), GraphicsDeviceType::Null);
    EXPECT_FALSE(SystemInfo::supports3DTextures());
    auto rt = New<RenderTexture>(8, 8, 0);
    EXPECT_FALSE(rt->Create());
    auto* go = GameObject::Create("Cam");
    auto* cam = go->AddComponent<Camera>();
    cam->SetTargetTexture(rt.get());
    auto shader = Shader::FromSource("@shader X\n@pass\n@vertex\nvoid main() { gl_Position = korel_Vertex; }\n"
                                     "@fragment\nvoid main() { korel_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(shader.alive());  // parsing needs no device
    auto mat = New<Material>(shader);
    Graphics::Blit(nullptr, rt.get(), mat.get());
    Graphics::DrawFullScreen(mat.get());
    Overlay::DrawQuad({0, 0, 4, 4}, nullptr, Color::white());
    auto tex = New<Texture2D>(2, 2);
    tex->Apply();
    // Two frames with a camera in the scene would repeat the message if it were logged for each
    // frame or each call; exactly one is expected below.
    Engine::RunFrame();
    Engine::RunFrame();
    // Without storage to read from, the answer is transparent black.
    EXPECT_EQ(rt->ReadPixel(1, 1), Color(0, 0, 0, 0));
    EXPECT_FALSE(ScreenTarget::WriteScreenshot("/tmp/never.png"));
    auto texts = log.Texts();
    ASSERT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind("render device unavailable: ", 0) == 0; }),
              1);
    EXPECT_TRUE(log.ContainsPart("; rendering calls do nothing"));
    Engine::Shutdown();
}

}  // namespace
}  // namespace render_test
