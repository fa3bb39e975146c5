// RGB to YUV: transform x clamp(texel, 0, 1) + offset, giving Y, U, V in the first channels.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, row_major, binding = 0) uniform constant0 {
    mat4 transform;
    vec4 offset;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = transform * clamp(loadTexel(texture0, pixelPosition()), 0.0, 1.0) + offset;
}
