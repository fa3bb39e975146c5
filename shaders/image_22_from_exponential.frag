// Back from exponential space: (ln(rgb) - 1) * baseInverse, alpha kept.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    float baseInverse;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 t = loadTexel(texture0, pixelPosition());
    SV_Target = vec4((log(t.rgb) - 1.0) * baseInverse, t.a);
}
