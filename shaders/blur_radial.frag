// The radial blur: the average of sampleNum texels on the way from the pixel toward the centre.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    int sampleNum;
    float sampleStep;
    vec2 center;
    vec2 offset;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 p = gl_FragCoord.xy + offset;
    vec2 d = center - p;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < sampleNum; ++i) {
        sum += loadTexel(texture0, ivec2(trunc(p + d * (sampleStep * float(i)))));
    }
    SV_Target = sampleNum > 0 ? sum / float(sampleNum) : vec4(0.0);
}
