/*
 * Follows render textures from the request through their storage to their reuse. The object and
 * its storage live apart: making the texture the target or drawing into it creates storage, while
 * Release or a new sample count drops it and keeps the object. Temporaries come from a pool that
 * hands released textures out again and destroys those left idle. The pool's clock is the frame,
 * so those tests pass time with RunFrames.
 */
#include "RenderFixture.h"

namespace render_test {
namespace {

class RenderTextureTest : public RenderTest {};

// One row of the format test: a target cleared to `clear` must read back as `expected`, within a
// tolerance that suits the format's precision. The two colours differ where the format lacks a
// channel or has too few bits for it.
struct FormatCase {
    RenderTextureFormat format;
    Color clear;
    Color expected;  // what reads back
    float tolerance;
};

// Every format a descriptor can name renders and reads back what its channels can hold.
TEST_F(RenderTextureTest, FormatsHoldWhatTheirChannelsCanHold)
{
    const Color c(0.25f, 0.5f, 0.75f, 0.5f);
    // A missing colour channel reads back as 0 and a missing alpha as 1, so R8 turns (0.25, 0.5,
    // 0.75, 0.5) into (0.25, 0, 0, 1). Few bits mean coarse steps: the two alpha bits of
    // ARGB2101010 hold only thirds, and 0.5 * 3 = 1.5 is stored as 2, giving 2/3. ARGB1555 is
    // cleared with alpha 1 because its single alpha bit has no value near 0.5.
    const FormatCase cases[] = {
        {RenderTextureFormat::ARGB32, c, c, 1.5f / 255},
        {RenderTextureFormat::Default, c, c, 1.5f / 255},
        {RenderTextureFormat::BGRA32, c, c, 1.5f / 255},
        {RenderTextureFormat::ARGBHalf, Color(2.5f, 0.5f, 3.0f, 0.25f), Color(2.5f, 0.5f, 3.0f, 0.25f), 0.01f},
        {RenderTextureFormat::DefaultHDR, Color(4.0f, 1.5f, 0, 1), Color(4.0f, 1.5f, 0, 1), 0.01f},
        {RenderTextureFormat::ARGBFloat, Color(10.0f, -1.0f, 0.125f, 1), Color(10.0f, -1.0f, 0.125f, 1), 1e-4f},
        {RenderTextureFormat::RGB565, c, Color(0.25f, 0.5f, 0.75f, 1), 1.0f / 31},
        {RenderTextureFormat::ARGB4444, c, c, 1.0f / 15},
        {RenderTextureFormat::ARGB1555, Color(0.25f, 0.5f, 0.75f, 1), Color(0.25f, 0.5f, 0.75f, 1), 1.0f / 31},
        {RenderTextureFormat::ARGB2101010, c, Color(0.25f, 0.5f, 0.75f, 2.0f / 3), 1.5f / 255},
        {RenderTextureFormat::RGB111110Float, Color(2.0f, 0.5f, 0.25f, 0.5f), Color(2.0f, 0.5f, 0.25f, 1), 0.02f},
        {RenderTextureFormat::RHalf, Color(1.75f, 0.5f, 0.5f, 0.5f), Color(1.75f, 0, 0, 1), 0.01f},
        {RenderTextureFormat::RGHalf, Color(1.75f, 0.5f, 0.5f, 0.5f), Color(1.75f, 0.5f, 0, 1), 0.01f},
        {RenderTextureFormat::RFloat, Color(-3.0f, 0.5f, 0.5f, 0.5f), Color(-3.0f, 0, 0, 1), 1e-4f},
        {RenderTextureFormat::RGFloat, Color(-3.0f, 7.0f, 0.5f, 0.5f), Color(-3.0f, 7.0f, 0, 1), 1e-4f},
        {RenderTextureFormat::R8, c, Color(0.25f, 0, 0, 1), 1.5f / 255},
        {RenderTextureFormat::RG16, c, Color(0.25f, 0.5f, 0, 1), 1.5f / 255},
    };
    for (auto& fc : cases) {
        SCOPED_TRACE(RenderTextureFormatName(fc.format));
        auto rt = MakeTarget(8, 4, fc.format, 0);
        ASSERT_TRUE(rt->Create());
        // GL::Clear works on the active target, so the texture has to be made active first.
        RenderTexture::SetActive(rt.get());
        GL::Clear(false, true, fc.clear);
        Color got = rt->ReadPixel(3, 2);
        EXPECT_COLOR_TOL(got, fc.expected, fc.tolerance);
    }
}

TEST_F(RenderTextureTest, EightBitTargetsClampWhileHdrTargetsKeepValuesAboveOne)
{
    auto ldr = MakeTarget(4, 4, RenderTextureFormat::ARGB32);
    auto hdr = MakeTarget(4, 4, RenderTextureFormat::DefaultHDR);
    // Two channels lie above one and one lies inside the range. Both targets get the same draw, so
    // only their format can make the results differ.
    auto mat = SolidMaterial(Color(3.0f, 0.5f, 1.5f, 1));
    for (auto* rt : {ldr.get(), hdr.get()}) {
        Graphics::SetRenderTarget(rt);
        Graphics::DrawFullScreen(mat.get());
    }
    EXPECT_COLOR(ldr->ReadPixel(1, 1), Color(1, 0.5f, 1, 1));
    EXPECT_COLOR_TOL(hdr->ReadPixel(1, 1), Color(3.0f, 0.5f, 1.5f, 1), 0.01f);
}

// A triangle over the lower-left half: with 4 samples the diagonal gets partial coverage, without it none.
TEST_F(RenderTextureTest, MultisampledTargetIsResolvedForReadingAndSampling)
{
    auto tri = New<Mesh>();
    tri->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}});
    tri->SetTriangles({0, 1, 2});
    auto mat = SolidMaterial(Color::white());
    // Draws a white triangle on black and counts the pixels that are neither. With four samples a
    // pixel on the edge resolves to a quarter, half or three quarters; with one sample each pixel
    // is either fully white or fully black.
    auto countPartial = [&](int samples) {
        auto rt = MakeTarget(16, 16, RenderTextureFormat::ARGB32, 24);
        // Set before the texture becomes the target, because changing the sample count releases
        // storage already made.
        rt->SetAntiAliasing(samples);
        Graphics::SetRenderTarget(rt.get());
        GL::Clear(true, true, Color::black());
        Graphics::DrawMeshNow(tri.get(), Matrix4x4::Identity(), mat.get());
        int partial = 0;
        for (auto& p : rt->ReadPixels())
            if (p.r > 0.1f && p.r < 0.9f) ++partial;
        // Sampling sees the resolved image too.
        auto copy = MakeTarget(16, 16, RenderTextureFormat::ARGB32, 0);
        // (2, 2) lies inside the triangle and (14, 14) outside, so the copy must show the drawn
        // picture and not just one colour.
        Graphics::Blit(rt.get(), copy.get());
        EXPECT_COLOR(copy->ReadPixel(2, 2), Color::white());
        EXPECT_COLOR(copy->ReadPixel(14, 14), Color::black());
        return partial;
    };
    // Which samples the edge covers is up to the driver, so this asks for a lower bound and not an
    // exact count.
    EXPECT_GT(countPartial(4), 4);
    EXPECT_EQ(countPartial(1), 0);
}

TEST_F(RenderTextureTest, AntiAliasingChangeKeepsTheObjectAndReleasesItsStorage)
{
    auto rt = MakeTarget(8, 8);
    ASSERT_TRUE(rt->Create());
    // Storage made for one sample count cannot serve another, so it is dropped here and made anew
    // when the texture is next used.
    rt->SetAntiAliasing(2);
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(rt->antiAliasing(), 2);
    rt->SetAntiAliasing(3);  // not a sample count: the next lower one
    EXPECT_EQ(rt->antiAliasing(), 2);
    Graphics::SetRenderTarget(rt.get());
    EXPECT_TRUE(rt->IsCreated());
}

TEST_F(RenderTextureTest, ReleasedStorageIsMadeAgainOnNextUse)
{
    auto rt = MakeTarget(8, 8);
    auto mat = SolidMaterial(Color(0, 1, 0, 1));
    Graphics::SetRenderTarget(rt.get());
    GL::Clear(false, true, Color(1, 0, 0, 1));
    // The red clear goes with the storage. The draw below covers the whole target, so the green
    // pixel does not depend on what new storage holds.
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    // Still the active target: drawing makes new storage.
    Graphics::DrawFullScreen(mat.get());
    EXPECT_TRUE(rt->IsCreated());
    EXPECT_COLOR(rt->ReadPixel(4, 4), Color(0, 1, 0, 1));
}

TEST_F(RenderTextureTest, PoolHandsOutAReleasedTextureOfTheSameDescriptionAgain)
{
    RenderTexture* a = RenderTexture::GetTemporary(64, 32, 24, RenderTextureFormat::ARGB32);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isTemporary());
    // Still in use: another request gets another texture.
    RenderTexture* b = RenderTexture::GetTemporary(64, 32, 24, RenderTextureFormat::ARGB32);
    EXPECT_NE(a, b);
    RenderTexture::ReleaseTemporary(a);
    // `b` is still in use, so `a` is the only free texture that fits.
    EXPECT_EQ(RenderTexture::GetTemporary(64, 32, 24, RenderTextureFormat::ARGB32), a);

    struct Case {
        const char* what;
        RenderTextureDescriptor desc;
    };
    // `a` goes back to the pool so that it is free for every request below. Each row differs from
    // it in one field only, so a field left out of the comparison would hand out `a` and fail its
    // row.
    RenderTexture::ReleaseTemporary(a);
    RenderTextureDescriptor msaa(64, 32, RenderTextureFormat::ARGB32, 24);
    msaa.msaaSamples = 4;
    const Case others[] = {
        {"width", RenderTextureDescriptor(65, 32, RenderTextureFormat::ARGB32, 24)},
        {"height", RenderTextureDescriptor(64, 31, RenderTextureFormat::ARGB32, 24)},
        {"depth", RenderTextureDescriptor(64, 32, RenderTextureFormat::ARGB32, 0)},
        {"format", RenderTextureDescriptor(64, 32, RenderTextureFormat::ARGBHalf, 24)},
        {"samples", msaa},
    };
    for (auto& c : others) {
        SCOPED_TRACE(c.what);
        RenderTexture* other = RenderTexture::GetTemporary(c.desc);
        EXPECT_NE(other, a);
        EXPECT_EQ(other->descriptor(), c.desc);
        RenderTexture::ReleaseTemporary(other);
    }
    // The descriptor form finds the same texture as the size form.
    EXPECT_EQ(RenderTexture::GetTemporary(RenderTextureDescriptor(64, 32, RenderTextureFormat::ARGB32, 24)), a);
}

TEST_F(RenderTextureTest, ReleasedTemporaryStaysUsableUntilThePoolReclaimsIt)
{
    RenderTexture* t = RenderTexture::GetTemporary(8, 8);
    // The Ref does not keep the texture alive; alive() turns false once the pool has destroyed it.
    Ref<RenderTexture> ref(t);
    RenderTexture::ReleaseTemporary(t);
    Graphics::SetRenderTarget(t);
    GL::Clear(false, true, Color(0, 0, 1, 1));
    EXPECT_COLOR(t->ReadPixel(0, 0), Color(0, 0, 1, 1));
    // The idle texture survives 2 frames and is gone after 22. The pool's exact waiting time lies
    // between and is left open.
    RunFrames(2);
    EXPECT_TRUE(ref.alive());
    RunFrames(20);
    EXPECT_FALSE(ref.alive());
    EXPECT_EQ(RenderTexture::PoolSize(), 0);
}

TEST_F(RenderTextureTest, ReleasedTemporaryStillDrawnIntoIsNotReclaimed)
{
    RenderTexture* t = RenderTexture::GetTemporary(8, 8);
    Ref<RenderTexture> ref(t);
    RenderTexture::ReleaseTemporary(t);
    // Thirty frames are more than the 22 after which the idle texture above was gone. Becoming the
    // target in each frame counts as use and keeps putting the end off.
    for (int i = 0; i < 30; ++i) {
        Graphics::SetRenderTarget(t);
        RunFrames(1);
    }
    EXPECT_TRUE(ref.alive());
}

TEST_F(RenderTextureTest, PoolTexturesInUseAreNeverReclaimed)
{
    Ref<RenderTexture> held(RenderTexture::GetTemporary(8, 8));
    // Waiting counts only for released textures. This one was never given back, so no number of
    // idle frames ends it.
    RunFrames(30);
    EXPECT_TRUE(held.alive());
    EXPECT_EQ(RenderTexture::PoolInUse(), 1);
}

TEST_F(RenderTextureTest, BadReleasesAreLoggedAndChangeNothing)
{
    auto own = MakeTarget(8, 8);
    RenderTexture::ReleaseTemporary(own.get());
    EXPECT_TRUE(log->ContainsPart("is not a temporary render texture"));
    RenderTexture* t = RenderTexture::GetTemporary(8, 8);
    RenderTexture::ReleaseTemporary(t);
    // A second release must not enter the texture twice, or two later requests could be given the
    // same one.
    RenderTexture::ReleaseTemporary(t);
    EXPECT_TRUE(log->ContainsPart("was already released"));
    RenderTexture::ReleaseTemporary(nullptr);
    EXPECT_TRUE(own.alive());
    // After the bad releases the pool still hands out `t` as usual.
    EXPECT_EQ(RenderTexture::GetTemporary(8, 8), t);
}

TEST_F(RenderTextureTest, EmptySizesAreRaisedToOnePixelWithAWarning)
{
    // Both the zero and the negative side become 1, and the result is a working texture that can
    // be created.
    RenderTexture* t = RenderTexture::GetTemporary(0, -4);
    EXPECT_EQ(t->width(), 1);
    EXPECT_EQ(t->height(), 1);
    EXPECT_TRUE(log->ContainsPart("raised to at least 1x1"));
    EXPECT_TRUE(t->Create());
}

TEST_F(RenderTextureTest, GraphicsFormatsMapToRenderTextureFormats)
{
    RenderTexture* hdr = RenderTexture::GetTemporary(4, 4, 0, GraphicsFormat::R16G16B16A16_SFloat);
    EXPECT_EQ(hdr->format(), RenderTextureFormat::ARGBHalf);
    // An sRGB graphics format is split in two: the channel layout becomes ARGB32 and the colour
    // space is kept in the sRGB() flag.
    RenderTexture* srgb = RenderTexture::GetTemporary(4, 4, 0, GraphicsFormat::R8G8B8A8_SRGB);
    EXPECT_EQ(srgb->format(), RenderTextureFormat::ARGB32);
    EXPECT_TRUE(srgb->sRGB());
    EXPECT_TRUE(srgb->Create());
}

}  // namespace
}  // namespace render_test
