// The shader file parser on its own: no render device is started, so these run on machines without one.
#include "render/ShaderParser.h"

#include <korel/render/Shader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace render_test {
namespace {

using namespace korel;
using namespace korel::render;

// Every parse in these tests goes through here, so each one also checks the parser's contract: no
// result comes with an error text, and a result comes with none. Tests that expect a failure pass
// `error` to look at the message.
std::unique_ptr<ShaderSource> Parse(const std::string& text, std::string* error = nullptr)
{
    std::string e;
    auto s = ParseShader(text, "test.shader", e);
    if (error) *error = e;
    EXPECT_EQ(s == nullptr, !e.empty()) << e;
    return s;
}

bool HasProperty(const ShaderSource& s, const std::string& name)
{
    // The properties are kept as ids sorted by value, not as names. A binary search is only right
    // on a sorted list, which the uniform test below checks.
    return std::binary_search(s.properties.begin(), s.properties.end(), Shader::PropertyToID(name));
}

TEST(ShaderParserTest, ReadsPassesWithTheirStateCodeAndFileLines)
{
    auto s = Parse(R"(// a comment before the name
@shader Effects/Two Pass
@keywords HDR_ON LOW
@keywords LOW HIGH
@ztest Always
@zwrite Off
@common
uniform float _Shared;
@pass First
@blend SrcAlpha OneMinusSrcAlpha
@cull Front
@colormask RB
@vertex
void main() { gl_Position = korel_Vertex; }
@fragment
void main() { korel_FragColor = vec4(_Shared); }
@pass
@ztest Less
@blend One One Zero OneMinusDstAlpha
@colormask 0
@fragment
void main() { korel_FragColor = vec4(0.0); }
@vertex
void main() { gl_Position = korel_Vertex; }
)");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "Effects/Two Pass");
    EXPECT_EQ(s->origin, "test.shader");
    // Several @keywords lines add up. LOW is named twice and kept once, at its first place.
    EXPECT_EQ(s->keywords, (std::vector<std::string>{"HDR_ON", "LOW", "HIGH"}));
    EXPECT_EQ(s->common, "uniform float _Shared;\n");
    EXPECT_EQ(s->commonLine, 8);
    ASSERT_EQ(s->passes.size(), 2u);

    // Directives before the first pass are every pass's defaults; a pass's own override them for it alone.
    const PassState& a = s->passes[0].state;
    EXPECT_EQ(s->passes[0].name, "First");
    EXPECT_TRUE(a.blend);
    EXPECT_EQ(a.src, BlendFactor::SrcAlpha);
    EXPECT_EQ(a.dst, BlendFactor::OneMinusSrcAlpha);
    EXPECT_EQ(a.srcA, BlendFactor::SrcAlpha);  // two factors serve colour and alpha
    EXPECT_EQ(a.dstA, BlendFactor::OneMinusSrcAlpha);
    EXPECT_EQ(a.ztest, CompareFunction::Always);
    EXPECT_FALSE(a.zwrite);
    EXPECT_EQ(a.cull, CullMode::Front);
    // The mask's entries are red, green, blue and alpha in that order, so RB sets 0 and 2.
    EXPECT_TRUE(a.mask[0] && !a.mask[1] && a.mask[2] && !a.mask[3]);

    const PassState& b = s->passes[1].state;
    EXPECT_EQ(s->passes[1].name, "");
    // Four factors are source and destination for colour, then source and destination for alpha.
    EXPECT_EQ(b.src, BlendFactor::One);
    EXPECT_EQ(b.dst, BlendFactor::One);
    EXPECT_EQ(b.srcA, BlendFactor::Zero);
    EXPECT_EQ(b.dstA, BlendFactor::OneMinusDstAlpha);
    // This pass sets its own depth test, takes @zwrite Off from the head of the file, and has Back
    // culling because the first pass's Front does not carry over.
    EXPECT_EQ(b.ztest, CompareFunction::Less);
    EXPECT_FALSE(b.zwrite);
    EXPECT_EQ(b.cull, CullMode::Back);
    EXPECT_TRUE(!b.mask[0] && !b.mask[1] && !b.mask[2] && !b.mask[3]);

    // The stages' first code lines: compiled code carries them, so driver messages name lines of the file.
    EXPECT_EQ(s->passes[0].vertexLine, 14);
    EXPECT_EQ(s->passes[0].fragmentLine, 16);
    // The second pass gives its fragment stage first; the stages may come in either order, and
    // each keeps its own line.
    EXPECT_EQ(s->passes[1].fragmentLine, 22);
    EXPECT_EQ(s->passes[1].vertexLine, 24);
    EXPECT_EQ(s->passes[1].vertex, "void main() { gl_Position = korel_Vertex; }\n");
    EXPECT_TRUE(HasProperty(*s, "_Shared"));
}

TEST(ShaderParserTest, PropertiesAreTheUniformsDeclaredInAnySection)
{
    auto s = Parse(R"(@shader P
@common
uniform highp sampler2D _MainTex;
uniform vec4 _Tints[4];
uniform lowp vec2 _Low;
float myuniform _NotOne;
@pass
@vertex
uniform mat4 _Matrix;
void main() { gl_Position = korel_Vertex; }
@fragment
uniform   mediump   vec4   _Spaced;
uniform float 9bad;
void main() { korel_FragColor = vec4(1.0); }
)");
    ASSERT_TRUE(s);
    // Precision words and extra blanks before the name are skipped, and an array's size is cut
    // off, so `_Tints[4]` is found as `_Tints`. Stage sections count as well as @common.
    for (const char* name : {"_MainTex", "_Tints", "_Low", "_Matrix", "_Spaced"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HasProperty(*s, name));
    }
    // Not a declaration's name: a word after "uniform" inside another word, a number, precision and type words.
    for (const char* name : {"_NotOne", "9bad", "highp", "sampler2D", "vec4"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HasProperty(*s, name));
    }
    EXPECT_TRUE(std::is_sorted(s->properties.begin(), s->properties.end()));
}

TEST(ShaderParserTest, BadDirectivesAreErrorsOfTheirLine)
{
    const char* body = "@vertex\nvoid main() {}\n@fragment\nvoid main() {}\n";
    std::string manyKeywords = "@keywords";
    // K0 to K64 are 65 keywords, one more than a shader may have.
    for (int i = 0; i < 65; ++i) manyKeywords += " K" + std::to_string(i);
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // Most errors name the line of the directive at fault. A missing stage is only certain once
    // the pass is over, so the last two rows name the text's last line, 5 and 6. Blanks alone do
    // not count as stage code.
    const Case cases[] = {
        {"nameless", "@shader   \n", "line 1: @shader needs a name"},
        {"directive before the name", "@keywords A\n@shader X\n", "line 1: the file must begin with \"@shader NAME\""},
        {"second vertex stage", std::string("@shader X\n@pass\n") + body + "@vertex\n", "line 7: a second @vertex in one pass"},
        {"second fragment stage", std::string("@shader X\n@pass\n") + body + "@fragment\n", "line 7: a second @fragment in one pass"},
        {"common after a pass", std::string("@shader X\n@pass\n") + body + "@common\n", "line 7: @common must come before the first @pass"},
        {"too many keywords", "@shader X\n" + manyKeywords + "\n", "line 2: more than 64 keywords"},
        {"blend of three factors", "@shader X\n@blend One One One\n", "line 2: @blend takes Off, two factors or four factors"},
        {"zwrite", "@shader X\n@zwrite Maybe\n", "line 2: @zwrite takes On or Off"},
        {"cull", "@shader X\n@cull Sideways\n", "line 2: @cull takes Back, Front or Off"},
        {"colormask", "@shader X\n@colormask RGBX\n", "line 2: @colormask takes channels of RGBA or 0"},
        {"colormask without channels", "@shader X\n@colormask\n", "line 2: @colormask takes channels (RGBA) or 0"},
        {"last pass without vertex", "@shader X\n@pass\n@fragment\nvoid main() {}\n// end\n", "line 5: pass 0 ('') needs both @vertex and @fragment code"},
        {"stage code of blanks only", "@shader X\n@pass Empty\n@vertex\n   \n@fragment\nvoid main() {}\n", "line 6: pass 0 ('Empty') needs both"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Parse(c.text, &error));
        // Only the start of the message is compared, so a row may leave out the end, as the last
        // one does.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(ShaderParserTest, BlankAndCommentLinesMayStandOutsideSections)
{
    auto s = Parse("\n  // header\n@shader X\n\n// between\n@pass\n\n@vertex\nvoid main() {}\n@fragment\nvoid main() {}\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "X");
    // Blank lines between @pass and @vertex belong to no stage, so the code starts with its own
    // first line.
    EXPECT_EQ(s->passes[0].vertex, "void main() {}\n");
}

TEST(ShaderParserTest, TheNameOfAFileIsReadFromItsShaderLine)
{
    struct Case {
        const char* text;
        const char* name;
    };
    // Blanks around the name are dropped and those inside it kept. Reading stops at the first
    // directive, so a @shader line after @keywords is not found. Text without a name gives an
    // empty string instead of an error.
    const Case cases[] = {
        {"\n// comment\n  @shader  Custom/Named One  \n@pass\n", "Custom/Named One"},
        {"@keywords A\n@shader Late\n", ""},  // another directive first: not a shader file's start
        {"no directive at all\n", ""},
        {"", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        EXPECT_EQ(ReadShaderName(in), c.name);
    }
}

}  // namespace
}  // namespace render_test
