// The directional blur: texels along the step forward and (times stepRatio) backward, weighted
// by 1 - i^2 / n^2.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 offset;
    vec2 step;
    float stepRatio;
    int sampleNum;
} blur; // named: `step` is also a built-in function
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 p = gl_FragCoord.xy + blur.offset;
    float n2 = float(blur.sampleNum) * float(blur.sampleNum);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = 0; i < blur.sampleNum; ++i) {
        float w = 1.0 - float(i * i) / n2;
        sum += w * loadTexel(texture0, ivec2(trunc(p + float(i) * blur.step)));
        weights += w;
        if (i > 0) {
            sum += w * loadTexel(texture0, ivec2(trunc(p - float(i) * blur.stepRatio * blur.step)));
            weights += w;
        }
    }
    SV_Target = weights > 0.0 ? sum / weights : vec4(0.0);
}
