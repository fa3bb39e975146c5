// The glow's ray: texels along the step forward and (times stepRatio) backward, weighted by a
// smoothstep that fades to the tips, divided by the weights used.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 offset;
    vec2 step;
    float stepRatio;
    int sampleNum;
} ray; // named: `step` is also a built-in function
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 p = gl_FragCoord.xy + ray.offset;
    float n = float(ray.sampleNum);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = 0; i < ray.sampleNum; ++i) {
        float x = clamp((n - float(i)) / n, 0.0, 1.0);
        float w = x * x * (3.0 - 2.0 * x);
        sum += w * loadTexel(texture0, ivec2(trunc(p + float(i) * ray.step)));
        weights += w;
        if (i > 0) {
            sum += w * loadTexel(texture0, ivec2(trunc(p - float(i) * ray.stepRatio * ray.step)));
            weights += w;
        }
    }
    SV_Target = weights > 0.0 ? sum / weights : vec4(0.0);
}
