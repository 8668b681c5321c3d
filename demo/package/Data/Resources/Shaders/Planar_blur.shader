@shader Planar_blur
// Blurs the unblurred mirror ("mirrorShadowRES") into the blur target, which "mirrorShadowRT" names meanwhile.
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D mirrorShadowRES;
uniform vec4 mirrorShadowRES_TexelSize;

@pass Blur
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    // 3x3 bilinear taps 1.5 texels apart: a 6x6 Gaussian-like footprint in nine samples.
    vec2 t = mirrorShadowRES_TexelSize.xy * 1.5;
    vec4 s = texture(mirrorShadowRES, uv) * 4.0;
    s += (texture(mirrorShadowRES, uv + vec2(t.x, 0.0)) + texture(mirrorShadowRES, uv - vec2(t.x, 0.0)) +
          texture(mirrorShadowRES, uv + vec2(0.0, t.y)) + texture(mirrorShadowRES, uv - vec2(0.0, t.y))) * 2.0;
    s += texture(mirrorShadowRES, uv + t) + texture(mirrorShadowRES, uv - t) +
         texture(mirrorShadowRES, uv + vec2(t.x, -t.y)) + texture(mirrorShadowRES, uv + vec2(-t.x, t.y));
    korel_FragColor = s * (1.0 / 16.0);
}
