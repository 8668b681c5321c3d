@shader Bloom
@keywords HDR_ON HQ_BLOOM
// Seven full-screen passes, numbered as the pipeline's bloom steps. Each reads the levels it needs from the
// global bloom textures; the merge writes the weighted sum of the levels back into "bloomSetup".
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D sceneRT;
uniform vec4 sceneRT_TexelSize;
uniform sampler2D bloomSetup;
uniform vec4 bloomSetup_TexelSize;
uniform sampler2D bloomDown0;
uniform vec4 bloomDown0_TexelSize;
uniform sampler2D bloomDown1;
uniform vec4 bloomDown1_TexelSize;
uniform sampler2D bloomDown2;
uniform vec4 bloomDown2_TexelSize;
uniform sampler2D bloomUp0;
uniform sampler2D bloomUp1;
uniform vec4 _BloomParams;
uniform vec4 bloomHint0;
uniform vec4 bloomHint1;
uniform vec4 bloomHint2;
uniform vec4 bloomHint3;

// Four bilinear taps one source texel off centre: a 4x4 box of the source, smooth when halving or quartering.
vec3 Box4(sampler2D tex, vec2 texel, vec2 uv)
{
    vec3 s = texture(tex, uv + texel * vec2(-1.0, -1.0)).rgb;
    s += texture(tex, uv + texel * vec2(1.0, -1.0)).rgb;
    s += texture(tex, uv + texel * vec2(-1.0, 1.0)).rgb;
    s += texture(tex, uv + texel * vec2(1.0, 1.0)).rgb;
    return s * 0.25;
}

// 3x3 tent for up-sampling a smaller level.
vec3 Tent(sampler2D tex, vec2 texel, vec2 uv)
{
    vec3 s = texture(tex, uv).rgb * 4.0;
    s += (texture(tex, uv + vec2(texel.x, 0.0)).rgb + texture(tex, uv - vec2(texel.x, 0.0)).rgb +
          texture(tex, uv + vec2(0.0, texel.y)).rgb + texture(tex, uv - vec2(0.0, texel.y)).rgb) * 2.0;
    s += texture(tex, uv + texel).rgb + texture(tex, uv - texel).rgb +
         texture(tex, uv + vec2(texel.x, -texel.y)).rgb + texture(tex, uv + vec2(-texel.x, texel.y)).rgb;
    return s * (1.0 / 16.0);
}

@pass Setup
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    // The scene at a quarter size: two box steps of the full image.
    vec2 t = sceneRT_TexelSize.xy;
    vec3 c = (Box4(sceneRT, t, uv + t * vec2(-1.0, -1.0)) + Box4(sceneRT, t, uv + t * vec2(1.0, -1.0)) +
              Box4(sceneRT, t, uv + t * vec2(-1.0, 1.0)) + Box4(sceneRT, t, uv + t * vec2(1.0, 1.0))) * 0.25;
#ifdef HDR_ON
    float threshold = _BloomParams.z;
#else
    float threshold = _BloomParams.x;
#endif
    // Only what is brighter than the threshold blooms, keeping its hue.
    float brightness = max(c.r, max(c.g, c.b));
    float keep = max(brightness - threshold, 0.0) / max(brightness, 1e-4);
    korel_FragColor = vec4(c * keep, 1.0);
}

@pass Down0
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(Box4(bloomSetup, bloomSetup_TexelSize.xy, uv), 1.0); }

@pass Down1
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(Box4(bloomDown0, bloomDown0_TexelSize.xy, uv), 1.0); }

@pass Down2
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = vec4(Box4(bloomDown1, bloomDown1_TexelSize.xy, uv), 1.0); }

@pass Up0
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    vec3 c = texture(bloomDown1, uv).rgb + Tent(bloomDown2, bloomDown2_TexelSize.xy, uv);
    korel_FragColor = vec4(c * 0.5, 1.0);
}

@pass Up1
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    vec3 c = texture(bloomDown0, uv).rgb + Tent(bloomUp0, bloomDown1_TexelSize.xy, uv);
    korel_FragColor = vec4(c * 0.5, 1.0);
}

@pass Merge
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    // Each level tinted and weighted by its hint (the hints carry weight / 8; the factor 8 restores it).
#ifdef HQ_BLOOM
    vec3 c = bloomHint0.rgb * Tent(bloomDown0, bloomDown0_TexelSize.xy, uv) +
             bloomHint1.rgb * Tent(bloomUp1, bloomDown0_TexelSize.xy, uv) +
             bloomHint2.rgb * Tent(bloomUp0, bloomDown1_TexelSize.xy, uv) +
             bloomHint3.rgb * Tent(bloomDown2, bloomDown2_TexelSize.xy, uv);
#else
    vec3 c = (bloomHint0.rgb + bloomHint1.rgb + bloomHint2.rgb + bloomHint3.rgb) *
             Tent(bloomDown0, bloomDown0_TexelSize.xy, uv);
#endif
    korel_FragColor = vec4(c * 8.0, 1.0);
}
