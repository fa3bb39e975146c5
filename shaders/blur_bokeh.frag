// The lens blur's gather over the shape mask (texture1, coverage in alpha), applied upside down:
// mask row 0 weights the lowest row of the window. MODE 0: zero outside the source; 1: indices
// held inside it; 2: a reduced source sampled with the sampler at slot 0. With TAPS_IN_BLOCK
// the samples of non-zero weight come listed in the block at binding 1 instead, in the
// mask's order (rows from 0, each from i = 0), four to an entry, each i | j << 8 | byte << 16 of
// an A8 mask, converted as the rasteriser converts the mask's bytes; sampleNum counts them. A
// texel read of the mask costs the rasteriser several times as much, and a zero weight still
// costs its sample's read when the lanes run the loop together.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D texture1;
layout(std140, binding = 0) uniform constant0 {
    vec2 offset;
    vec2 step;
    vec2 ratio;
    int sampleNum;
} gather; // named: `step` is also a built-in function
layout(location = 0) out vec4 SV_Target;

#ifdef TAPS_IN_BLOCK
layout(std140, binding = 1) uniform tapBlock {
    ivec4 taps[TAP_ENTRIES];
} list;

void main() {
    vec2 q = gl_FragCoord.xy;
    // Constants read once: read in the loop, the rasteriser loads them lane by lane every sample.
#if MODE == 2
    vec2 uv = q * gather.ratio + gather.offset;
    vec2 stride = gather.step;
#else
    vec2 offset = gather.offset;
    ivec2 last = textureSize(texture0, 0) - 1;
#endif
    int count = gather.sampleNum;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int k = 0; k < count; ++k) {
        int tap = list.taps[k >> 2][k & 3];
        float w = float(tap >> 16) * (1.0 / 255.0);
        int i = tap & 0xff, j = (tap >> 8) & 0xff;
#if MODE == 2
        vec4 texel = texture(texture0, vec2(uv.x + float(i) * stride.x, uv.y - float(j + 1) * stride.y));
#else
        ivec2 position = ivec2(int(trunc(q.x + offset.x + float(i))), int(trunc(q.y + offset.y - float(j + 1))));
#if MODE == 1
        vec4 texel = texelFetch(texture0, clamp(position, ivec2(0), last), 0);
#else
        if (any(lessThan(position, ivec2(0))) || any(greaterThan(position, last))) {
            weights += w; // outside reads as zero, but still weighs
            continue;
        }
        vec4 texel = texelFetch(texture0, position, 0);
#endif
#endif
        sum += w * texel;
        weights += w;
    }
    SV_Target = weights > 0.0 ? sum / weights : vec4(0.0);
}
#else

void main() {
    vec2 q = gl_FragCoord.xy;
    int n = gather.sampleNum;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
#if MODE == 2
    vec2 uv = q * gather.ratio + gather.offset;
    // Read once: read in the loop, the rasteriser loads it lane by lane for every sample.
    vec2 stride = gather.step;
#else
    ivec2 last = textureSize(texture0, 0) - 1;
#endif
    for (int j = 0; j < n; ++j) {
#if MODE == 2
        float v = uv.y - float(j + 1) * stride.y;
#endif
        for (int i = 0; i < n; ++i) {
            float w = texelFetch(texture1, ivec2(i, j), 0).a;
            if (w <= 0.0) {
                continue;
            }
#if MODE == 2
            vec4 texel = texture(texture0, vec2(uv.x + float(i) * stride.x, v));
#else
            ivec2 position = ivec2(int(trunc(q.x + gather.offset.x + float(i))),
                                   int(trunc(q.y + gather.offset.y - float(j + 1))));
#if MODE == 1
            vec4 texel = texelFetch(texture0, clamp(position, ivec2(0), last), 0);
#else
            if (any(lessThan(position, ivec2(0))) || any(greaterThan(position, last))) {
                weights += w; // outside reads as zero, but still weighs
                continue;
            }
            vec4 texel = texelFetch(texture0, position, 0);
#endif
#endif
            sum += w * texel;
            weights += w;
        }
    }
    // Weights that add up to nothing give transparency, never a division by zero.
    SV_Target = weights > 0.0 ? sum / weights : vec4(0.0);
}
#endif
