// Copies one pixel of src to a place of dst, combined there by blend mode.
layout(binding = 0, rgba16f) uniform image2D dst;
layout(binding = 1, rgba16f) uniform readonly image2D src;
layout(std140, binding = 0) uniform constant0 {
    ivec2 dstPos;
    ivec2 srcPos;
    int blend;
};

void main() {
    if (!insideImage(dstPos, imageSize(dst))) return;
    vec4 s = insideImage(srcPos, imageSize(src)) ? imageLoad(src, srcPos) : vec4(0.0);
    imageStore(dst, dstPos, combinePixel(imageLoad(dst, dstPos), s, blend));
}
