@shader Demo/Lit
// The demo's surfaces: a colour lit by one fixed sun plus ambient, and an emission that may exceed 1.
@common
uniform vec4 _Color;
uniform vec4 _Emission;

@pass Lit
@vertex
out vec3 worldNormal;
void main()
{
    gl_Position = korel_MatrixMVP * korel_Vertex;
    worldNormal = normalize(mat3(korel_ObjectToWorld) * korel_Normal);
}
@fragment
in vec3 worldNormal;
void main()
{
    float diffuse = max(dot(normalize(worldNormal), normalize(vec3(0.3, 1.0, -0.4))), 0.0);
    korel_FragColor = vec4(_Color.rgb * (0.35 + 0.65 * diffuse) + _Emission.rgb, 1.0);
}
