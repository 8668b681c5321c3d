/*
 * Feeds shader source text to the parser, the resource lookup and real draws, and judges the
 * outcome by pixels read back and by the log. Most tests build a shader with Shader::FromSource,
 * wrap it in a Material and draw it through DrawAndRead. Parsing and compiling are separate steps
 * here: FromSource settles the directives, while GLSL is compiled by the first draw that needs it,
 * so a shader can be alive and still draw nothing.
 */
#include "RenderFixture.h"

#include "render/TestAccess.h"

#include <korel/assets/Resources.h>

#include <fstream>

namespace render_test {
namespace {

using korel::render::TestAccess;

class ShaderTest : public RenderTest {
protected:
    // The folders are made first because an ofstream does not create them. The stream is a
    // temporary that closes at the end of its statement, so the whole text is on disk when a
    // lookup follows.
    void WriteFile(const std::filesystem::path& p, const std::string& text)
    {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // Made while the fixture is constructed, which is before googletest calls SetUp, so MakeTarget
    // can rely only on what the base constructor has prepared.
    Ref<RenderTexture> target = MakeTarget(8, 8, RenderTextureFormat::ARGB32, 0);
    // Draws onto a cleared target and returns one inner pixel. A result of (0, 0, 0, 0) therefore
    // also means that nothing was drawn, which the compile error test relies on. Pass -1 draws all
    // passes in order.
    Color DrawAndRead(Material* mat, int pass = -1)
    {
        Graphics::SetRenderTarget(target.get());
        // Without the clear, colours of an earlier draw would stay under a blended pass or show
        // through a draw that was dropped.
        GL::Clear(false, true, Color(0, 0, 0, 0));
        Graphics::DrawFullScreen(mat, pass);
        return target->ReadPixel(4, 4);
    }
};

// Has no @shader or @pass line, so each user puts its own in front. It adds four lines, which
// matters when counting the line numbers of expected errors.
const char* kPassBody = "@vertex\nvoid main() { gl_Position = korel_Vertex; }\n@fragment\nvoid main() { korel_FragColor = vec4(1.0); }\n";

TEST_F(ShaderTest, BadShaderFilesAreRejectedWithTheLineAndTheFault)
{
    // Lines are counted from 1 with the @shader line included. The error is only a part of the
    // logged message.
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"no name", std::string("@pass\n") + kPassBody, "line 1: the file must begin with \"@shader NAME\""},
        {"empty", "", "no \"@shader NAME\" line"},
        {"code before a section", "@shader X\nvoid f() {}\n", "line 2: code outside @common, @vertex or @fragment"},
        {"unknown directive", std::string("@shader X\n@pass\n@stencil On\n") + kPassBody, "line 3: unknown directive '@stencil'"},
        {"bad blend factor", std::string("@shader X\n@pass\n@blend One Two\n") + kPassBody, "line 3: unknown blend factor 'Two'"},
        {"bad ztest", std::string("@shader X\n@ztest Sometimes\n@pass\n") + kPassBody, "line 2: @ztest takes one of"},
        {"stage outside a pass", "@shader X\n@vertex\n", "line 2: @vertex outside a @pass"},
        {"pass without fragment", "@shader X\n@pass\n@vertex\nvoid main() {}\n@pass\n", "line 5: pass 0 ('') needs both @vertex and @fragment code"},
        {"no pass", "@shader X\n@common\nuniform float a;\n", "no @pass"},
        {"two names", "@shader X\n@shader Y\n", "line 2: a second @shader line"},
        {"two common sections", "@shader X\n@common\n@common\n", "line 3: a second @common"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the count of one below covers this case alone.
        log->Clear();
        EXPECT_FALSE(Shader::FromSource(c.text, "bad.shader").alive());
        // An assertion rather than an expectation, since the lines below index the first entry.
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_EQ(log->entries()[0].level, LogLevel::Error);
        // rfind with position 0 can match only at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(log->entries()[0].text.rfind("shader file 'bad.shader' ", 0), 0u) << log->entries()[0].text;
        EXPECT_NE(log->entries()[0].text.find(c.error), std::string::npos) << log->entries()[0].text;
    }
}

TEST_F(ShaderTest, ShadersAreFoundByTheirNameAmongTheResources)
{
    auto dir = TempDir();
    // Folder, file name and shader name all differ, so only the @shader line inside the file can
    // lead to it.
    WriteFile(dir / "Shaders" / "deep" / "file.shader", std::string("@shader Custom/Named One\n@pass A\n") + kPassBody +
                                                            "@pass B\n" + kPassBody);
    WriteFile(dir / "Broken.shader", "@shader Broken\nnot glsl\n");
    Resources::SetFolder(dir.string());

    auto s = Shader::Find("Custom/Named One");
    ASSERT_TRUE(s.alive());
    EXPECT_EQ(s->name(), "Custom/Named One");
    EXPECT_EQ(s->passCount(), 2);
    // Passes are numbered from 0 in file order, so A is 0 and B is 1.
    EXPECT_EQ(s->FindPass("B"), 1);
    EXPECT_TRUE(Resources::Load<Shader>("Custom/Named One") == s);  // one object per shader
    EXPECT_TRUE(Shader::Find("Custom/Named One") == s);

    EXPECT_FALSE(Shader::Find("file").alive());  // the file name is not the shader's name
    EXPECT_TRUE(log->Contains("shader 'file' not found among the resources"));
    EXPECT_FALSE(Shader::Find("Broken").alive());
    // Matched in part because the temporary folder's path stands in front of the file name.
    EXPECT_TRUE(log->ContainsPart("Broken.shader' line 2: code outside"));

    // A file added later is found without a restart.
    WriteFile(dir / "Late.shader", std::string("@shader Late\n@pass\n") + kPassBody);
    EXPECT_TRUE(Shader::Find("Late").alive());
}

TEST_F(ShaderTest, KeywordVariantsAreCompiledOnFirstUseAndRunTheirOwnCode)
{
    // The pixel tells which variant ran: green is always on, RED_ON adds red and BLUE_ON adds
    // blue. With RED_ON alone the result is (1, 1, 0, 1), with both it is white.
    auto s = Shader::FromSource(R"(@shader Test/Keywords
@keywords RED_ON BLUE_ON
@ztest Always
@zwrite Off
@pass
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main()
{
    vec4 c = vec4(0.0, 1.0, 0.0, 1.0);
#ifdef RED_ON
    c.r = 1.0;
#endif
#if defined(BLUE_ON)
    c.b = 1.0;
#endif
    korel_FragColor = c;
}
)");
    ASSERT_TRUE(s.alive());
    auto mat = New<Material>(s);
    // Neither parsing nor making a material compiles anything.
    EXPECT_EQ(TestAccess::CompiledVariantCount(*s), 0);
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(0, 1, 0, 1));
    EXPECT_EQ(TestAccess::CompiledVariantCount(*s), 1);
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(0, 1, 0, 1));
    EXPECT_EQ(TestAccess::CompiledVariantCount(*s), 1);

    Shader::EnableKeyword("RED_ON");  // global
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(1, 1, 0, 1));
    mat->EnableKeyword("BLUE_ON");  // the material's own
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(1, 1, 1, 1));
    // Three variants were drawn so far: no keyword, RED_ON, and RED_ON with BLUE_ON. The last
    // combines the global set with the material's own.
    EXPECT_EQ(TestAccess::CompiledVariantCount(*s), 3);

    // A keyword the shader does not list selects nothing.
    Shader::DisableKeyword("RED_ON");
    mat->DisableKeyword("BLUE_ON");
    Shader::EnableKeyword("OTHER");
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(0, 1, 0, 1));
    // Still three: the draw with OTHER on falls back to the variant without keywords. If unlisted
    // keywords counted, this would be a fourth.
    EXPECT_EQ(TestAccess::CompiledVariantCount(*s), 3);
}

TEST_F(ShaderTest, CompileErrorsAreReportedOnceAndThePassDrawsNothing)
{
    // The undefined name sits behind BAD, so the variant without keywords compiles and draws
    // white, and only enabling BAD brings up the error.
    auto s = Shader::FromSource(R"(@shader Test/Broken
@keywords BAD
@pass
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() {
#ifdef BAD
    korel_FragColor = undefinedThing;
#else
    korel_FragColor = vec4(1.0);
#endif
}
)", "broken.shader");
    ASSERT_TRUE(s.alive());
    auto mat = New<Material>(s);
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(1, 1, 1, 1));
    mat->EnableKeyword("BAD");
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(0, 0, 0, 0));
    // Draws the failed variant a second time; the single log entry expected below shows that the
    // failure is remembered and not reported per draw.
    DrawAndRead(mat.get());
    ASSERT_EQ(log->entries().size(), 1u);
    const std::string& line = log->entries()[0].text;
    EXPECT_EQ(line.rfind("shader 'Test/Broken' (broken.shader) pass 0 variant [BAD]: fragment compile failed: ", 0), 0u) << line;
    EXPECT_NE(line.find("undefinedThing"), std::string::npos) << line;
    EXPECT_NE(line.find("0:9("), std::string::npos) << line;  // the file's line of the fault
}

TEST_F(ShaderTest, GlobalTexturesAndVectorsReachShadersAndMaterialValuesWin)
{
    // The result is tint times texel, with a hundredth of _Lookup_TexelSize.z added to blue. That
    // z is the texture's width, so a width of 4 gives 0.04.
    auto s = Shader::FromSource(R"(@shader Test/Globals
@ztest Always
@zwrite Off
@common
uniform vec4 _Tint;
uniform sampler2D _Lookup;
uniform vec4 _Lookup_TexelSize;
@pass
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() { korel_FragColor = _Tint * texture(_Lookup, vec2(0.5)) + vec4(0.0, 0.0, _Lookup_TexelSize.z / 100.0, 0.0); }
)");
    auto tex = New<Texture2D>(4, 2, TextureFormat::RGBA32, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) tex->SetPixel(x, y, Color(1, 0.5f, 0, 1));
    tex->Apply();
    auto mat = New<Material>(s);
    // Nothing set: a vector reads 0 and a sampler (0, 0, 0, 0).
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(0, 0, 0, 0));

    Shader::SetGlobalVector("_Tint", Vector4(0.5f, 1, 1, 1));
    Shader::SetGlobalTexture(Shader::PropertyToID("_Lookup"), tex.get());
    // Tint (0.5, 1, 1, 1) times texel (1, 0.5, 0, 1) is (0.5, 0.5, 0, 1), and the width adds 0.04
    // to blue.
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(0.5f, 0.5f, 0.04f, 1));

    mat->SetVector("_Tint", Vector4(1, 1, 1, 1));
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(1, 0.5f, 0.04f, 1));
    Shader::SetGlobalTexture("_Lookup", nullptr);
    // Blue falls to 0 as well, so removing the texture also resets its texel size. The material's
    // tint is still 1 and cannot hide a leftover.
    EXPECT_COLOR(DrawAndRead(mat.get()), Color(0, 0, 0, 0));
}

TEST_F(ShaderTest, FullScreenPassesWriteOnePassOrEveryPassInOrder)
{
    // The second pass adds to what is there and the first replaces it, so the order shows: First
    // then Second gives (0.25, 0.5, 0, 1), while the reverse would leave (0.25, 0, 0, 1).
    auto s = Shader::FromSource(R"(@shader Test/TwoPasses
@ztest Always
@zwrite Off
@pass First
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() { korel_FragColor = vec4(0.25, 0.0, 0.0, 1.0); }
@pass Second
@blend One One
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() { korel_FragColor = vec4(0.0, 0.5, 0.0, 0.0); }
)");
    auto mat = New<Material>(s);
    EXPECT_COLOR(DrawAndRead(mat.get(), 0), Color(0.25f, 0, 0, 1));
    EXPECT_COLOR(DrawAndRead(mat.get(), 1), Color(0, 0.5f, 0, 0));
    EXPECT_COLOR(DrawAndRead(mat.get(), -1), Color(0.25f, 0.5f, 0, 1));
    // Every pixel is written.
    for (auto& p : target->ReadPixels()) ASSERT_TRUE(Near(p, Color(0.25f, 0.5f, 0, 1))) << Str(p);
}

TEST_F(ShaderTest, BlitCopiesItsSourceAndBindsItAsMainTex)
{
    auto src = New<Texture2D>(2, 2, TextureFormat::RGBA32, false);
    // The pixels go row by row from (0, 0): red, green, then blue, white.
    src->SetPixels({Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1), Color(1, 1, 1, 1)});
    // Point filtering gives each texel a plain 4 by 4 block of the target, so the corner pixels
    // hold unmixed colours.
    src->SetFilterMode(FilterMode::Point);
    src->Apply();
    Graphics::Blit(src.get(), target.get());
    EXPECT_EQ(RenderTexture::active(), target.get());
    EXPECT_COLOR(target->ReadPixel(0, 0), Color(1, 0, 0, 1));
    EXPECT_COLOR(target->ReadPixel(7, 0), Color(0, 1, 0, 1));
    EXPECT_COLOR(target->ReadPixel(0, 7), Color(0, 0, 1, 1));

    // Unlike the other shaders here, this one uses the matrix and the texture coordinates, so Blit
    // has to supply both. Red (1, 0, 0, 1) inverts to (0, 1, 1, 0), and the added alpha makes it
    // (0, 1, 1, 1).
    auto invert = Shader::FromSource(R"(@shader Test/Invert
@ztest Always
@zwrite Off
@common
uniform sampler2D _MainTex;
@pass
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(1.0) - texture(_MainTex, uv) + vec4(0.0, 0.0, 0.0, 1.0); }
)");
    auto mat = New<Material>(invert);
    // A second target is needed because a texture must not be sampled while it is being drawn to.
    auto out = MakeTarget(8, 8, RenderTextureFormat::ARGB32, 0);
    Graphics::Blit(target.get(), out.get(), mat.get());
    EXPECT_COLOR(out->ReadPixel(0, 0), Color(0, 1, 1, 1));
}

TEST_F(ShaderTest, DeclaredUniformsAreTheShadersProperties)
{
    // Covers the forms the declaration scan must cope with: a precision word, a line break between
    // the words, an array size and a missing type. Some of these lines are not valid GLSL, which
    // does no harm as long as this test never draws.
    auto s = Shader::FromSource(R"(@shader Test/Declared
@common
uniform highp vec4 _Tint;
uniform sampler2D _MainTex;
uniform   mediump
  float _Spaced;
uniform vec4 _Arr[4];
uniform highp _NoType;
uniformly vec4 _NotOne;
// not a uniform: xuniform vec4 _Glued;
@pass
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() { korel_FragColor = _Tint; }
)");
    ASSERT_TRUE(s.alive());
    for (const char* name : {"_Tint", "_MainTex", "_Spaced", "_Arr", "_NoType"})
        EXPECT_TRUE(s->HasProperty(Shader::PropertyToID(name))) << name;
    // Neither the type and precision words nor words that merely contain "uniform" may be taken
    // for properties.
    for (const char* name : {"_NotOne", "_Glued", "vec4", "highp", "uniform"})
        EXPECT_FALSE(s->HasProperty(Shader::PropertyToID(name))) << name;
}

// Shader files arrive in downloaded archives: a very long word must neither crash the parse nor the draw.
TEST_F(ShaderTest, AThirtyThousandCharacterUniformNameParsesOrFailsCleanly)
{
    const std::string name = "_" + std::string(30000, 'a');
    auto s = Shader::FromSource("@shader Test/Long\n@common\nuniform vec4 " + name + ";\n@pass\n" + kPassBody,
                                "long.shader");
    ASSERT_TRUE(s.alive());
    // The name of 30001 characters has to be kept whole, or its id would differ from the one
    // looked up here.
    EXPECT_TRUE(s->HasProperty(Shader::PropertyToID(name)));
    auto mat = New<Material>(s);
    DrawAndRead(mat.get());  // the driver may refuse so long a name; the draw then logs and draws nothing
}

TEST_F(ShaderTest, PropertyIdsAreStablePerName)
{
    int a = Shader::PropertyToID("_Alpha"), b = Shader::PropertyToID("_Beta");
    EXPECT_NE(a, b);
    // Id 0 stays free for fields that hold no property.
    EXPECT_NE(a, 0);
    EXPECT_EQ(Shader::PropertyToID("_Alpha"), a);
    EXPECT_EQ(Shader::IDToName(b), "_Beta");
}

}  // namespace
}  // namespace render_test
