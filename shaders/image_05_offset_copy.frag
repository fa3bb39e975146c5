// Copy from the pixel position plus an offset; outside the image is transparent.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    ivec2 offset;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = loadTexel(texture0, pixelPosition() + offset);
}
