@shader FinalMerge
@keywords HDR_ON BLOOM_ON LUT_3D
// The screen image: the scene plus its bloom, exposure and tone mapping for HDR, then colour grading through
// the look-up table of the rendering in use (a volume, or a strip of blue tiles: SceneEntry builds both).
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D sceneRT;
uniform sampler2D bloomSetup;
uniform vec4 _BloomParams;
uniform vec4 _HDRParams;
uniform sampler2D colorLUT;
uniform sampler2D colorHDRLUT;
uniform sampler3D colorLUT3D;
uniform sampler3D colorHDRLUT3D;

// Entries along each channel of the tables: SceneEntry::kLutSize. The strip is kLutSize tiles wide.
const int kLutSize = 16;
const float kLutEdge = float(kLutSize);
const float kLutLast = kLutEdge - 1.0;
const float kLutStripWidth = kLutEdge * kLutEdge;

vec3 GradeVolume(sampler3D lut, vec3 c)
{
    // No volume bound (no scene look yet): leave the colour as it is.
    if (textureSize(lut, 0).x != kLutSize) return c;
    return texture(lut, c * (kLutLast / kLutEdge) + 0.5 / kLutEdge).rgb;
}

vec3 GradeStrip(sampler2D lut, vec3 c)
{
    if (textureSize(lut, 0).x != kLutSize * kLutSize) return c;
    float blue = c.b * kLutLast;
    float tile = floor(blue);
    float next = min(tile + 1.0, kLutLast);
    vec2 rg = vec2(c.r * kLutLast + 0.5, c.g * kLutLast + 0.5);
    vec3 a = texture(lut, vec2((rg.x + tile * kLutEdge) / kLutStripWidth, rg.y / kLutEdge)).rgb;
    vec3 b = texture(lut, vec2((rg.x + next * kLutEdge) / kLutStripWidth, rg.y / kLutEdge)).rgb;
    return mix(a, b, blue - tile);
}

// Filmic curve (a fit of the ACES tone scale), white near 1 for inputs around 10.
vec3 ToneMap(vec3 x)
{
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

@pass Merge
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    vec3 c = texture(sceneRT, uv).rgb;
#ifdef BLOOM_ON
    vec3 glow = texture(bloomSetup, uv).rgb;
#ifdef HDR_ON
    c += glow * _HDRParams.y;
#else
    c += glow * _BloomParams.y;
#endif
#endif
#ifdef HDR_ON
    // Exposure from the scene look; 1 until a scene entry has published it (its fourth component is 1).
    float exposure = _HDRParams.w > 0.0 ? _HDRParams.z : 1.0;
    c = ToneMap(c * exposure);
#endif
    c = clamp(c, 0.0, 1.0);
#ifdef LUT_3D
#ifdef HDR_ON
    c = GradeVolume(colorHDRLUT3D, c);
#else
    c = GradeVolume(colorLUT3D, c);
#endif
#else
#ifdef HDR_ON
    c = GradeStrip(colorHDRLUT, c);
#else
    c = GradeStrip(colorLUT, c);
#endif
#endif
    korel_FragColor = vec4(c, 1.0);
}
