// Copies one pixel of src to a place of dst, combined there by blend mode.
layout(binding = 0, rgba16f) uniform image2D dst;
layout(binding = 1, rgba16f) uniform readonly image2D src;
layout(std140, binding = 0) uniform constant0 {
    ivec2 dstPos;
    ivec2 srcPos;
    int blend;
};

void main() {
    imageStore(dst, dstPos, combinePixel(imageLoad(dst, dstPos), imageLoad(src, srcPos), blend));
}
