// Displacement map: four map samples around the pixel's place on the map (turned with the map)
// give four displacements, moves or zooms (or, with ROTATION, turns of the pixel's corners); the
// source is read at the centre of the box they span, averaged over the box by the footprint rule.
// The map is premultiplied, so colour - alpha / 2 is alpha x (colour - 0.5): nothing moves where
// the map is transparent.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D mask;
layout(std140, binding = 0) uniform constant0 {
    vec2 offset;
    vec2 len;
    vec2 inverseMaskSize;
    float angleS;
    float angleC;
    int type;
};
layout(location = 0) out vec4 SV_Target;

vec2 mapValue(vec2 uv) {
    vec4 s = texture(mask, uv);
    return s.rg - s.a * 0.5;
}

vec2 turned(vec2 v, float angle) {
    float s = sin(angle), c = cos(angle);
    return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

void main() {
    vec2 p = gl_FragCoord.xy;
    vec2 c = p + offset;
    vec2 q = c + 0.5;
    vec2 uv = (vec2(q.x * angleC + q.y * angleS, -q.x * angleS + q.y * angleC) - 0.5) * inverseMaskSize + 0.5;
    vec2 texel = 1.0 / vec2(textureSize(mask, 0));
    vec2 m[4] = vec2[4](mapValue(uv), mapValue(uv + vec2(texel.x, 0.0)), mapValue(uv + vec2(0.0, texel.y)),
                        mapValue(uv + texel));
    vec2 lo = vec2(1e30), hi = vec2(-1e30);
#ifdef ROTATION
    const vec2 corners[4] = vec2[4](vec2(0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0));
    for (int i = 0; i < 4; ++i) {
        vec2 r = turned(c + corners[i], m[i].x * len.x);
        lo = min(lo, r);
        hi = max(hi, r);
    }
    lo -= c + 0.5;
    hi -= c + 0.5;
#else
    for (int i = 0; i < 4; ++i) {
        vec2 d = type == 1 ? c * m[i] * len : m[i] * len;
        lo = min(lo, d);
        hi = max(hi, d);
    }
#endif
    vec2 size = vec2(textureSize(texture0, 0));
    SV_Target = sampleFootprintExtent(texture0, (p + (lo + hi) * 0.5) / size, (hi - lo) / size);
}
