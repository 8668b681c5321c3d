#pragma once
// The shader file format (described in korel/render/Shader.h) read into a description of the shader: its name,
// keywords, common code and passes with their state and stage code. Reading a file needs no render device.
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace korel::render {

enum class BlendFactor {
    Zero,
    One,
    SrcColor,
    OneMinusSrcColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstColor,
    OneMinusDstColor,
    DstAlpha,
    OneMinusDstAlpha,
};
enum class CompareFunction { Never, Less, Equal, LEqual, Greater, NotEqual, GEqual, Always };
enum class CullMode { Off, Front, Back };

// A pass's fixed-function state, set by its directives (or the file's defaults).
struct PassState {
    bool blend = false;
    BlendFactor src = BlendFactor::One, dst = BlendFactor::Zero, srcA = BlendFactor::One, dstA = BlendFactor::Zero;
    CompareFunction ztest = CompareFunction::LEqual;
    bool zwrite = true;
    CullMode cull = CullMode::Back;
    bool mask[4] = {true, true, true, true};  // R, G, B, A written
};

struct PassSource {
    std::string name;
    PassState state;
    std::string vertex, fragment;
    int vertexLine = 0, fragmentLine = 0;  // file line of each stage's first code line
};

struct ShaderSource {
    std::string name, origin;
    std::vector<std::string> keywords;
    std::string common;
    int commonLine = 0;  // file line of the first @common line
    std::vector<PassSource> passes;
    std::vector<int> properties;  // property ids of the uniforms declared in the code, sorted
};

// Parses shader text; on error returns none and fills `error` ("line N: ...").
std::unique_ptr<ShaderSource> ParseShader(const std::string& text, const std::string& origin, std::string& error);

// The name a shader file's "@shader" line gives, read no further than its first directive; empty without one.
std::string ReadShaderName(std::istream& in);

// The text without leading and trailing blanks and line ends.
std::string Trim(const std::string& s);

}  // namespace korel::render
