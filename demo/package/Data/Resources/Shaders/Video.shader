@shader Demo/Video
// The demo's video quad: the clip's picture, tinted by _Color and faded by _Alpha over what lies behind.
@blend SrcAlpha OneMinusSrcAlpha
@zwrite Off
@common
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Alpha;

@pass Video
@vertex
out vec2 uv;
void main()
{
    uv = korel_TexCoord;
    gl_Position = korel_MatrixMVP * korel_Vertex;
}
@fragment
in vec2 uv;
void main()
{
    vec4 c = texture(_MainTex, uv) * _Color;
    korel_FragColor = vec4(c.rgb, c.a * _Alpha);
}
