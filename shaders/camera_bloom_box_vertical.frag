// The light bloom's box sum along y: 2 range + 1 texels times divive; texels outside the
// image count as 0.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    int range;
    float divive;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    vec4 sum = vec4(0.0);
    for (int i = -range; i <= range; ++i) {
        sum += loadTexel(texture0, p + ivec2(0, i));
    }
    SV_Target = sum * divive;
}
