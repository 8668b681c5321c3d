@shader Planar_plane
@keywords PLANAR_ON
// A reflective plane in the main view: its own colour with the mirror image laid over it, looked up in screen
// space (the mirror is rendered with the main camera's view and projection).
@common
uniform vec4 _Color;
uniform float _Reflectivity;
uniform sampler2D mirrorShadowRT;

@pass Plane
@vertex
out vec4 clipPos;
out vec3 worldNormal;
void main()
{
    gl_Position = korel_MatrixMVP * korel_Vertex;
    clipPos = gl_Position;
    worldNormal = normalize(mat3(korel_ObjectToWorld) * korel_Normal);
}
@fragment
in vec4 clipPos;
in vec3 worldNormal;
void main()
{
    vec3 base = _Color.rgb * (0.35 + 0.65 * max(dot(normalize(worldNormal), normalize(vec3(0.3, 1.0, -0.4))), 0.0));
#ifdef PLANAR_ON
    vec2 screenUV = clipPos.xy / clipPos.w * 0.5 + 0.5;
    vec3 mirror = texture(mirrorShadowRT, screenUV).rgb;
    base = base * (1.0 - _Reflectivity) + mirror * _Reflectivity;
#endif
    korel_FragColor = vec4(base, 1.0);
}
