// Into exponential space: e^(clamp(rgb, 0, 1) * base + 1), alpha kept.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    float base;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 t = loadTexel(texture0, pixelPosition());
    SV_Target = vec4(exp(clamp(t.rgb, 0.0, 1.0) * base + 1.0), t.a);
}
