// Copy from the pixel position plus an offset, held inside the image (edges repeat).
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    ivec2 offset;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 last = textureSize(texture0, 0) - 1;
    SV_Target = loadTexel(texture0, clamp(pixelPosition() + offset, ivec2(0), last));
}
