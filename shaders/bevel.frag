// The convex edge: the colour lightened or darkened by the alpha difference along the step.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 step;
    float depth;
    int sampleNum;
} bevel; // named: `step` is also a built-in function
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 p = gl_FragCoord.xy;
    vec4 t = loadTexel(texture0, pixelPosition());
    if (t.a < 0.001) {
        SV_Target = t;
        return;
    }
    float sum = 0.0;
    for (int k = 1; k <= bevel.sampleNum; ++k) {
        sum += loadTexel(texture0, ivec2(trunc(p + float(k) * bevel.step))).a;
        sum -= loadTexel(texture0, ivec2(trunc(p - float(k) * bevel.step))).a;
    }
    vec3 c = clamp(t.rgb / t.a + sum * bevel.depth, 0.0, 1.0);
    SV_Target = vec4(c * t.a, t.a);
}
