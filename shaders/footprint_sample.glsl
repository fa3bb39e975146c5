// Texture sampling that averages over the pixel's footprint, so that an image drawn much smaller
// than its size does not alias. Fragment shaders only (it takes derivatives): call it in uniform
// control flow, before any discard. Placed after builtin_image.glsl, which carries the version.

// The image at uv, filtered by the sampler on its unit. Where one pixel covers more than about a
// texel, up to 16 x 16 samples spread evenly over the footprint are averaged. Images have one
// level and the samplers no anisotropy, so each sample reads level 0 directly: the same texels
// that gradients of one sample step would give, and much cheaper on a software rasteriser.
vec4 sampleFootprint(sampler2D image, vec2 uv) {
    vec2 extent = abs(dFdx(uv)) + abs(dFdy(uv));
    vec2 footprint = vec2(textureSize(image, 0)) * extent;
    if (all(lessThan(footprint, vec2(1.05)))) {
        return texture(image, uv);
    }
    ivec2 count = ivec2(clamp(footprint * 0.5 + 1.5, vec2(1.0), vec2(16.0)));
    vec2 stride = extent / vec2(count);
    vec2 first = uv - extent * 0.5 + stride * 0.5;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < count.y; ++j) {
        for (int i = 0; i < count.x; ++i) {
            sum += textureLod(image, first + stride * vec2(i, j), 0.0);
        }
    }
    return sum / float(count.x * count.y);
}
