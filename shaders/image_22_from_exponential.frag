// Back from exponential space: (ln(rgb) - 1) * baseInverse, never below 0; alpha kept.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    float baseInverse;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 t = loadTexel(texture0, pixelPosition());
    // An average that left the exponential range (at the rim of a grown image, or 0) would turn
    // negative or infinite; inside the picture the value is never below 0.
    SV_Target = vec4(max((log(t.rgb) - 1.0) * baseInverse, vec3(0.0)), t.a);
}
