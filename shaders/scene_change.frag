// The moving pictures of the scene changes, by KIND: 0 the slices, 1 the offset copy, 2 the
// random lines. Texels are read by integer position; pixels that the moved picture does not cover
// are discarded, so that the target keeps what it holds there.
layout(binding = 0) uniform sampler2D texture0;
#if KIND == 2
layout(binding = 1) uniform sampler2D random;
layout(std140, binding = 0) uniform constant0 {
    float ratio;
    int divideX;
    int divideY;
};
#elif KIND == 1
layout(std140, binding = 0) uniform constant0 {
    ivec2 offset;
};
#else
layout(std140, binding = 0) uniform constant0 {
    int offsetX;
    int offsetY;
    int divide;
};
#endif
layout(location = 0) out vec4 SV_Target;

bool inside(ivec2 p, ivec2 size) {
    return all(greaterThanEqual(p, ivec2(0))) && all(lessThan(p, size));
}

void main() {
    ivec2 p = pixelPosition();
    ivec2 size = textureSize(texture0, 0);
#if KIND == 2
    uint line = uint(p.x * divideX) / uint(size.x) + uint(p.y * divideY) / uint(size.y);
    float r = texelFetch(random, ivec2(line % 256u, line / 256u), 0).r;
    if (r < ratio) {
        discard;
    }
    SV_Target = texelFetch(texture0, p, 0);
#elif KIND == 1
    ivec2 s = p + offset;
    if (!inside(s, size)) {
        discard;
    }
    SV_Target = texelFetch(texture0, s, 0);
#else
    // Even bands move forward along their axis, odd ones backward.
    uint band = uint(p.y * divide) / uint(size.y);
    int sx = (band & 1u) != 0u ? p.x + offsetX : p.x - offsetX;
    int sy = p.y;
    if (sx >= 0) {
        uint column = uint(sx * divide) / uint(size.x);
        sy = (column & 1u) != 0u ? p.y + offsetY : p.y - offsetY;
    }
    ivec2 s = ivec2(sx, sy);
    if (!inside(s, size)) {
        discard;
    }
    SV_Target = texelFetch(texture0, s, 0);
#endif
}
