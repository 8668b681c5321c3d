@shader PostProcessing/ColorGhost
// Colour ghosting: the source with a tinted, offset copy of a second image over it.
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D _MainTex;
uniform sampler2D _GhostTex;
uniform vec4 _GhostColor;
uniform vec4 _GhostParams;   // offset x, offset y, strength
@pass Ghost
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    vec4 c = texture(_MainTex, uv);
    vec3 ghost = texture(_GhostTex, uv + _GhostParams.xy).rgb * _GhostColor.rgb;
    korel_FragColor = vec4(mix(c.rgb, c.rgb + ghost, _GhostParams.z), c.a);
}
