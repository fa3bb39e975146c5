// Copies one pixel of dst to another place of dst, combined there by blend mode.
layout(binding = 0, rgba16f) uniform image2D dst;
layout(std140, binding = 0) uniform constant0 {
    ivec2 dstPos;
    ivec2 srcPos;
    int blend;
};

void main() {
    vec4 s = imageLoad(dst, srcPos);
    imageStore(dst, dstPos, combinePixel(imageLoad(dst, dstPos), s, blend));
}
