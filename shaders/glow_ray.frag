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

// loadTexel with the size read once per pixel rather than once per sample.
vec4 texelInside(ivec2 position, ivec2 size) {
    bool inside = all(greaterThanEqual(position, ivec2(0))) && all(lessThan(position, size));
    return inside ? texelFetch(texture0, position, 0) : vec4(0.0);
}

void main() {
    ivec2 size = textureSize(texture0, 0);
    vec2 p = gl_FragCoord.xy + ray.offset;
    float n = float(ray.sampleNum);
    // i = 0 has the full weight and one sample.
    vec4 sum = texelInside(ivec2(trunc(p)), size);
    float weights = 1.0;
    for (int i = 1; i < ray.sampleNum; ++i) {
        float x = (n - float(i)) / n;
        float w = x * x * (3.0 - 2.0 * x);
        sum += w * (texelInside(ivec2(trunc(p + float(i) * ray.step)), size) +
                    texelInside(ivec2(trunc(p - float(i) * ray.stepRatio * ray.step)), size));
        weights += 2.0 * w;
    }
    SV_Target = sum / weights;
}
