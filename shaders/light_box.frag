// The light's box passes along one axis (HORIZONTAL or not). GROWING: the window p - 2r .. p of a
// source smaller by 2r; otherwise p - r .. p + r. Texels outside the source count 0. ALPHA sums
// the alpha (INVERSE: one minus it) and writes `color` times the result; otherwise every channel.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec4 color;
    int range;
    float divive;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    ivec2 size = textureSize(texture0, 0);
#ifdef HORIZONTAL
    ivec2 axis = ivec2(1, 0);
    int at = p.x;
    int count = size.x;
#else
    ivec2 axis = ivec2(0, 1);
    int at = p.y;
    int count = size.y;
#endif
#ifdef GROWING
    int first = -2 * range, last = 0;
#else
    int first = -range, last = range;
#endif
    first = max(first, -at);
    last = min(last, count - 1 - at);
    vec4 sum = vec4(0.0);
    for (int i = first; i <= last; ++i) {
        vec4 t = texelFetch(texture0, p + axis * i, 0);
#if defined(INVERSE)
        sum.a += 1.0 - t.a;
#elif defined(ALPHA)
        sum.a += t.a;
#else
        sum += t;
#endif
    }
#if defined(ALPHA) || defined(INVERSE)
    SV_Target = color * (sum.a * divive);
#else
    SV_Target = sum * divive;
#endif
}
