// Polar transform: the image wrapped around the centre of a square of radius `rsize`; the angle
// picks the column, the distance the row. Sampled by the footprint rule, since near the centre
// one pixel spans many columns.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    float rsize;
    float offset; // centre width
    float pix; // rotation + 3.5 pi
    float pia; // swirl per pixel of radius
    float pio; // footprint widening by the swirl, texels
    float kx; // columns per radian
    float ky; // rows per pixel of radius
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 size = vec2(textureSize(texture0, 0));
    vec2 d = gl_FragCoord.xy - vec2(rsize);
    float r = length(d);
    float theta = atan(d.y, d.x);
    float u = (pix + pia * (rsize - r) - theta) * kx;
    u -= size.x * floor(u / size.x);
    float v = r * ky - offset;
    float wide = kx / max(r, 1.0) * 1.4142135623730951 + pio;
    SV_Target = sampleFootprintExtent(texture0, vec2(u, v) / size, vec2(wide, 1.0) / size);
}
