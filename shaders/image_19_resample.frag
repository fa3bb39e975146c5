// Resampling by a ratio (source pixels per target pixel, per axis) with the sampler at slot 0.
// Close to 1:1 one filtered sample is enough; shrinking averages an evenly spread grid of
// samples over the pixel's footprint, up to 16 per axis.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 inverseRatio;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 size = vec2(textureSize(texture0, 0));
    vec2 centre = gl_FragCoord.xy * inverseRatio / size;
    vec2 ratio = abs(inverseRatio);
    if (ratio.x < 1.05 && ratio.y < 1.05) {
        SV_Target = texture(texture0, centre);
        return;
    }
    ivec2 count = ivec2(min(ratio * 0.5 + 1.5, vec2(16.0)));
    vec2 gridStep = inverseRatio / size / vec2(count);
    vec2 first = centre - gridStep * (vec2(count) - 1.0) * 0.5;
    vec2 dx = vec2(gridStep.x, 0.0);
    vec2 dy = vec2(0.0, gridStep.y);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < count.y; ++y) {
        for (int x = 0; x < count.x; ++x) {
            sum += textureGrad(texture0, first + gridStep * vec2(x, y), dx, dy);
        }
    }
    SV_Target = sum / float(count.x * count.y);
}
