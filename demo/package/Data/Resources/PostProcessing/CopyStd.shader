@shader PostProcessing/CopyStd
// Pass 0 copies the source; pass 1 copies it with NaN and infinity replaced by 0, so that one bad pixel does
// not spread through the later passes.
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D _MainTex;
@pass Copy
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main() { korel_FragColor = texture(_MainTex, uv); }
@pass CopyKillNaN
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    vec4 c = texture(_MainTex, uv);
    bvec4 bad = bvec4(isnan(c.r) || isinf(c.r), isnan(c.g) || isinf(c.g), isnan(c.b) || isinf(c.b),
                      isnan(c.a) || isinf(c.a));
    korel_FragColor = vec4(bad.r ? 0.0 : c.r, bad.g ? 0.0 : c.g, bad.b ? 0.0 : c.b, bad.a ? 0.0 : c.a);
}
