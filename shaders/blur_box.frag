// One box pass of the blur along one axis (HORIZONTAL or not). TYPE 0: the window p - 2r .. p of
// a source smaller by 2r (the image grows); 1: p - r .. p + r, zero outside; 2: the same window
// with the indices held inside the source.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    int width;
    int height;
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
    vec4 sum = vec4(0.0);
#if TYPE == 2
    for (int i = -range; i <= range; ++i) {
        sum += texelFetch(texture0, p + axis * (clamp(at + i, 0, count - 1) - at), 0);
    }
#else
    // Only the part of the window inside the source adds anything; the other coordinate always
    // lies inside it.
#if TYPE == 0
    int first = -2 * range, last = 0;
#else
    int first = -range, last = range;
#endif
    first = max(first, -at);
    last = min(last, count - 1 - at);
    for (int i = first; i <= last; ++i) {
        sum += texelFetch(texture0, p + axis * i, 0);
    }
#endif
    SV_Target = sum * divive;
}
