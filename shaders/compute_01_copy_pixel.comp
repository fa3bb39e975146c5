// Copies one pixel of dst to another place of dst, combined there by blend mode.
layout(binding = 0, rgba16f) uniform image2D dst;
layout(std140, binding = 0) uniform constant0 {
    ivec2 dstPos;
    ivec2 srcPos;
    int blend;
};

void main() {
    ivec2 size = imageSize(dst);
    if (!insideImage(dstPos, size)) return;
    vec4 s = insideImage(srcPos, size) ? imageLoad(dst, srcPos) : vec4(0.0);
    imageStore(dst, dstPos, combinePixel(imageLoad(dst, dstPos), s, blend));
}
