// YUV to RGB: transform x ((texel.rgb, 1) + offset), the texel taken as (U, Y, V). Compiled a
// second time with PACKED_422 for the GPU form of 4:2:2 pictures, whose texels hold a pixel pair
// (Y0, U, Y1, V): the pixel's parity picks its Y.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, row_major, binding = 0) uniform constant0 {
    mat4 transform;
    vec4 offset;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
#ifdef PACKED_422
    vec4 pair = loadTexel(texture0, ivec2(p.x >> 1, p.y));
    vec3 texel = vec3(pair.g, (p.x & 1) == 0 ? pair.r : pair.b, pair.a);
#else
    vec3 texel = loadTexel(texture0, p).rgb;
#endif
    SV_Target = transform * (vec4(texel, 1.0) + offset);
}
