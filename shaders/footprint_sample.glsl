// Texture sampling that averages over the pixel's footprint, so that an image drawn much smaller
// than its size does not alias. Fragment shaders only. Placed after builtin_image.glsl, which
// carries the version.

// The samples per axis of the grid over a footprint of `extent` (texture coordinates per axis).
// Under 1.05 texels on both axes one sample filtered by the image's sampler is enough; otherwise
// up to 16 per axis, about two per texel.
ivec2 footprintGrid(sampler2D image, vec2 extent) {
    vec2 footprint = abs(extent) * vec2(textureSize(image, 0));
    // The one-sample case is the grid of 1 x 1 at uv (the samplers filter alike above and below
    // level 0, so it reads what texture() would), not a branch of its own: a software rasteriser
    // runs both sides of a branch under a mask, and would sample a grid for every pixel.
    return all(lessThan(footprint, vec2(1.05))) ? ivec2(1) : ivec2(min(footprint * 0.5 + 1.5, vec2(16.0)));
}

// The average of `count` evenly spread samples over the footprint `extent`, centred on uv (the
// sign of the extent only orders the grid). Images have one level and the samplers no
// anisotropy, so each grid sample reads level 0 directly: the texels that gradients of one grid
// step would select, and much cheaper on a software rasteriser. A count that is the same for
// every pixel of a draw makes the loop uniform, which the software rasteriser runs far faster
// than one whose count each pixel works out itself.
vec4 sampleFootprintGrid(sampler2D image, vec2 uv, vec2 extent, ivec2 count) {
    vec2 stride = extent / vec2(count);
    vec2 first = uv - stride * (vec2(count) - 1.0) * 0.5;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < count.y; ++j) {
        for (int i = 0; i < count.x; ++i) {
            sum += textureLod(image, first + stride * vec2(i, j), 0.0);
        }
    }
    return sum / float(count.x * count.y);
}

// The image around uv, averaged over the area one output pixel covers, given as `extent`, so that
// an image drawn much smaller than its size does not alias.
vec4 sampleFootprintExtent(sampler2D image, vec2 uv, vec2 extent) {
    return sampleFootprintGrid(image, uv, extent, footprintGrid(image, extent));
}

// The same with the footprint taken from the screen-space derivatives of uv: call it in uniform
// control flow, before any discard.
vec4 sampleFootprint(sampler2D image, vec2 uv) {
    return sampleFootprintExtent(image, uv, abs(dFdx(uv)) + abs(dFdy(uv)));
}

// The same for one layer of an array image, whose layers are images of their own: the arithmetic
// is the 2D forms' step for step, so a layer reads exactly what an image of its size would.
ivec2 footprintGrid(sampler2DArray image, vec2 extent) {
    vec2 footprint = abs(extent) * vec2(textureSize(image, 0).xy);
    return all(lessThan(footprint, vec2(1.05))) ? ivec2(1) : ivec2(min(footprint * 0.5 + 1.5, vec2(16.0)));
}

vec4 sampleFootprintGrid(sampler2DArray image, float layer, vec2 uv, vec2 extent, ivec2 count) {
    vec2 stride = extent / vec2(count);
    vec2 first = uv - stride * (vec2(count) - 1.0) * 0.5;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < count.y; ++j) {
        for (int i = 0; i < count.x; ++i) {
            sum += textureLod(image, vec3(first + stride * vec2(i, j), layer), 0.0);
        }
    }
    return sum / float(count.x * count.y);
}

vec4 sampleFootprintExtent(sampler2DArray image, float layer, vec2 uv, vec2 extent) {
    return sampleFootprintGrid(image, layer, uv, extent, footprintGrid(image, extent));
}
