// The flip pass of "反転": pixel (x, y) reads the source at (x, y) * step + offset, so a step of
// -1 with an offset of the side minus one mirrors that axis; both mirrored is a half turn.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    ivec2 offset;
    ivec2 step;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = loadTexel(texture0, pixelPosition() * step + offset);
}
