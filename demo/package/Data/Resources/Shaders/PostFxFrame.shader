@shader Demo/PostFxFrame
// Drawn by the logic module's common-effect callback over the post-processed image: a frame along the edges and
// a faint tint inside it.
@ztest Always
@zwrite Off
@cull Off
@blend SrcAlpha OneMinusSrcAlpha
@common
uniform vec4 _FrameColor;
uniform vec4 _TintColor;
uniform vec4 _FrameWidth;  // in pixels
@pass Frame
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    vec2 px = uv * korel_ScreenParams.xy;
    vec2 edge = min(px, korel_ScreenParams.xy - px);
    bool frame = min(edge.x, edge.y) < _FrameWidth.x;
    korel_FragColor = frame ? _FrameColor : _TintColor;
}
