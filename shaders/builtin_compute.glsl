#version 450
// Shared by the built-in pixel compute shaders. The shader's own text follows this part.

layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

// Image access outside an image is undefined in GL; these shaders read zero there and write
// nothing, on every driver.
bool insideImage(ivec2 pos, ivec2 size) {
    return all(greaterThanEqual(pos, ivec2(0))) && all(lessThan(pos, size));
}

// The pixel p combined over the present pixel d: a negative mode replaces, 0 puts p over d, 1
// adds, 2 subtracts and 3 multiplies the colour (alpha as over), any other mode stores p.
vec4 combinePixel(vec4 d, vec4 p, int blend) {
    float over = d.a * (1.0 - p.a) + p.a;
    switch (blend) {
    case 0: return d * (1.0 - p.a) + p;
    case 1: return vec4(d.rgb + p.rgb, over);
    case 2: return vec4(d.rgb - p.rgb, over);
    case 3: return vec4(d.rgb * (1.0 - p.a) + d.rgb * p.rgb, over);
    default: return p;
    }
}
