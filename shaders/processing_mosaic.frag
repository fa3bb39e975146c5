// Mosaic: every pixel takes the averaged cell it falls in; cells are `cellLength` pixels square and
// the grid is shifted by `offset`.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 offset;
    float cellLength; // `length`: a member of that name would read as the array length
} mosaic;
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = loadTexel(texture0, ivec2((gl_FragCoord.xy + mosaic.offset) / mosaic.cellLength));
}
