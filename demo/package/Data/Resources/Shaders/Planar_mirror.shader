@shader Planar_mirror
// A mirrored object in the planar camera's image: its geometry reflected about the plane y = _PlaneHeight,
// lit as the original is, clipped to what lies below the plane.
@cull Off
@common
uniform vec4 _Color;
uniform vec4 _Emission;
uniform float _PlaneHeight;

@pass Mirror
@vertex
out vec3 worldNormal;
out float height;
void main()
{
    vec4 world = korel_ObjectToWorld * korel_Vertex;
    world.y = 2.0 * _PlaneHeight - world.y;
    vec3 n = mat3(korel_ObjectToWorld) * korel_Normal;
    worldNormal = vec3(n.x, -n.y, n.z);
    height = world.y - _PlaneHeight;
    gl_Position = korel_MatrixVP * world;
}
@fragment
in vec3 worldNormal;
in float height;
void main()
{
    if (height > 0.0) discard;
    // The light mirrored too, so the reflection shows the lit side the viewer would see.
    vec3 light = normalize(vec3(0.3, -1.0, -0.4));
    float diffuse = max(dot(normalize(worldNormal), light), 0.0);
    korel_FragColor = vec4(_Color.rgb * (0.35 + 0.65 * diffuse) + _Emission.rgb, 1.0);
}
