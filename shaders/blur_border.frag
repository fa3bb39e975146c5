// The border blur's shaders, by PASS: 0 the edge fade; 1 the alpha-mask multiply (the blurred
// alpha in texture1); 2 and 3 the horizontal and vertical alpha boxes (alpha only, zero outside).
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D texture1;
layout(std140, binding = 0) uniform constant0 {
    ivec2 range;
    vec2 divive;
};
layout(location = 0) out vec4 SV_Target;

float smoothUnit(float x) {
    return x * x * (3.0 - 2.0 * x);
}

// Saturated distance to the nearer edge over the range; a range of 0 fades nothing.
float edgeRamp(float q, float size, int r) {
    return r > 0 ? clamp(min(q, size - q) / float(r), 0.0, 1.0) : 1.0;
}

void main() {
    ivec2 p = pixelPosition();
    vec4 source = loadTexel(texture0, p);
#if PASS == 0
    vec2 size = vec2(textureSize(texture0, 0));
    vec2 u = vec2(1.0 - smoothUnit(edgeRamp(gl_FragCoord.x, size.x, range.x)),
                  1.0 - smoothUnit(edgeRamp(gl_FragCoord.y, size.y, range.y)));
    SV_Target = source * max(0.0, 1.0 - length(u));
#elif PASS == 1
    float blurred = loadTexel(texture1, p).a;
    SV_Target = source * clamp(2.0 * blurred * source.a - 1.0, 0.0, 1.0);
#else
#if PASS == 2
    ivec2 axis = ivec2(1, 0);
    int r = range.x;
    float divide = divive.x;
#else
    ivec2 axis = ivec2(0, 1);
    int r = range.y;
    float divide = divive.y;
#endif
    float sum = 0.0;
    for (int i = -r; i <= r; ++i) {
        sum += loadTexel(texture0, p + axis * i).a;
    }
    SV_Target = vec4(0.0, 0.0, 0.0, sum * divide);
#endif
}
