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
#ifdef HORIZONTAL
    ivec2 axis = ivec2(1, 0);
#else
    ivec2 axis = ivec2(0, 1);
#endif
    vec4 sum = vec4(0.0);
#if TYPE == 0
    for (int i = -2 * range; i <= 0; ++i) {
        sum += loadTexel(texture0, p + axis * i);
    }
#elif TYPE == 1
    for (int i = -range; i <= range; ++i) {
        sum += loadTexel(texture0, p + axis * i);
    }
#else
    ivec2 last = textureSize(texture0, 0) - 1;
    for (int i = -range; i <= range; ++i) {
        sum += loadTexel(texture0, clamp(p + axis * i, ivec2(0), last));
    }
#endif
    SV_Target = sum * divive;
}
