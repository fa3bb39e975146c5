// The border: the source alpha summed under a cone over rows -range .. range and columns
// -range .. range - 1, as a soft coverage of the border colour. FAR samples a reduced source
// bilinearly through the sampler, starting at q * ratio + offset and advancing by `step`.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec4 color;
    vec2 offset;
    vec2 step;
    vec2 ratio;
    int range;
    float inverseRange;
    float limit;
} border; // named: `step` is also a built-in function
layout(location = 0) out vec4 SV_Target;

void main() {
    int r = border.range;
    float sum = 0.0;
#ifdef FAR
    vec2 start = gl_FragCoord.xy * border.ratio + border.offset;
#else
    ivec2 q = ivec2(trunc(gl_FragCoord.xy + border.offset));
#endif
    for (int y = -r; y <= r; ++y) {
        for (int x = -r; x < r; ++x) {
            float w = 1.0 - min(sqrt(float(x * x + y * y)) * border.inverseRange, 1.0);
#ifdef FAR
            float a = texture(texture0, start + vec2(float(x + r), float(y + r)) * border.step).a;
#else
            float a = loadTexel(texture0, q + ivec2(x, y)).a;
#endif
            sum += a * w;
        }
    }
    float a = clamp(sum / border.limit, 0.0, 1.0);
    SV_Target = border.color * (a * a * (3.0 - 2.0 * a));
}
