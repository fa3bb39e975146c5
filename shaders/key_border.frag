// The border correction of a key mask: its alpha k becomes max(1 + c (k mean - 1), 0), mean being
// the mask alpha's average over the square around the pixel (texture 1, zero outside; its alpha,
// or with MEAN_IN_RED its red); 0 where k is below 0.001. The other channels pass.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D meanmap;
layout(std140, binding = 0) uniform constant0 {
    int range;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    vec4 mask = loadTexel(texture0, p);
    float k = mask.a;
#ifdef MEAN_IN_RED
    float mean = loadTexel(meanmap, p).r;
#else
    float mean = loadTexel(meanmap, p).a;
#endif
    k = k < 0.001 ? 0.0 : max(1.0 + float(range) * (k * mean - 1.0), 0.0);
    SV_Target = vec4(mask.rgb, k);
}
