// Writes one pixel of dst, combined with the present one by blend mode.
layout(binding = 0, rgba16f) uniform image2D dst;
layout(std140, binding = 0) uniform constant0 {
    vec4 color;
    ivec2 pos;
    int blend;
};

void main() {
    if (!insideImage(pos, imageSize(dst))) return;
    imageStore(dst, pos, combinePixel(imageLoad(dst, pos), color, blend));
}
