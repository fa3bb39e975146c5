// Resampling by a ratio (source pixels per target pixel, per axis) with the sampler at slot 0,
// by the footprint rule of sampleFootprintExtent.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 inverseRatio;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 size = vec2(textureSize(texture0, 0));
    SV_Target = sampleFootprintExtent(texture0, gl_FragCoord.xy * inverseRatio / size, inverseRatio / size);
}
