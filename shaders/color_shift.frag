// The colour shift: each channel sampled at its own offset; MODE 0 multiplies the colour by the
// mean of the three alphas once more. The result is mixed with the unshifted texel by `alpha`.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 inverseSize;
    vec2 offset;
    vec2 offsetR;
    vec2 offsetG;
    vec2 offsetB;
    float alpha;
    int mode;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 p = gl_FragCoord.xy + offset;
    vec2 uv = p * inverseSize;
    vec4 r = texture(texture0, uv + offsetR);
    vec4 g = texture(texture0, uv + offsetG);
    vec4 b = texture(texture0, uv + offsetB);
    float m = (r.a + g.a + b.a) / 3.0;
    vec3 c = vec3(r.r, g.g, b.b);
    if (mode == 0) {
        c *= m;
    }
    vec4 shifted = vec4(c, m);
    vec4 o = loadTexel(texture0, ivec2(trunc(p)));
    SV_Target = o + (shifted - o) * alpha;
}
