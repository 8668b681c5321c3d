@shader PostProcessing/Uber
@keywords VIGNETTE COLOR_ADJUSTMENTS
// The final combined pass of the built-in effects: colour adjustments, then the vignette.
@ztest Always
@zwrite Off
@cull Off
@common
uniform sampler2D _MainTex;
uniform vec4 _Vignette_Color;
uniform vec4 _Vignette_Center;
uniform vec4 _Vignette_Settings;   // intensity x 3, smoothness x 5
uniform vec4 _ColorAdjustments;    // exposure multiplier, contrast, saturation
uniform vec4 _ColorFilter;
@pass Uber
@vertex
out vec2 uv;
void main() { uv = korel_TexCoord; gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
in vec2 uv;
void main()
{
    vec4 c = texture(_MainTex, uv);
    vec3 rgb = c.rgb;
#ifdef COLOR_ADJUSTMENTS
    rgb *= _ColorAdjustments.x;
    rgb = (rgb - 0.5) * _ColorAdjustments.y + 0.5;
    float luma = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
    rgb = max(vec3(luma) + (rgb - vec3(luma)) * _ColorAdjustments.z, 0.0);
    rgb *= _ColorFilter.rgb;
#endif
#ifdef VIGNETTE
    vec2 d = abs(uv - _Vignette_Center.xy) * _Vignette_Settings.x;
    d = clamp(d, 0.0, 1.0);
    float factor = pow(clamp(1.0 - dot(d, d), 0.0, 1.0), _Vignette_Settings.y);
    rgb *= mix(_Vignette_Color.rgb, vec3(1.0), factor);
#endif
    korel_FragColor = vec4(rgb, c.a);
}
