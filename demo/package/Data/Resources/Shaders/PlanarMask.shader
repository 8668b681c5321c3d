@shader Demo/PlanarMask
// The reflective plane as the planar camera sees it: it writes neither colour nor depth, so the mirrored
// objects queued after it show over the mirror's black clear.
@zwrite Off
@colormask 0

@pass Mask
@vertex
void main() { gl_Position = korel_MatrixMVP * korel_Vertex; }
@fragment
void main() { korel_FragColor = vec4(0.0); }
