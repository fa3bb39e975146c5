// Noise reduction: each colour channel moves toward the neighbours of the square of radius
// `range` that differ from it by little. A difference counts fully up to `limit` and fades out
// at twice that; it never counts more than either pixel's alpha. Transparent pixels stay.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    int range;
    float level;
    float limit;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    vec4 c = texelFetch(texture0, p, 0);
    if (c.a < 0.001) {
        SV_Target = c;
        return;
    }
    vec3 sum = vec3(0.0);
    for (int j = -range; j <= range; ++j) {
        for (int i = -range; i <= range; ++i) {
            vec4 n = loadTexel(texture0, p + ivec2(i, j));
            vec3 d = n.rgb - c.rgb;
            vec3 size = abs(d);
            vec3 w = max(size - max(2.0 * (size - limit), 0.0), 0.0);
            w = min(w, vec3(min(c.a, n.a)));
            sum += sign(d) * w;
        }
    }
    SV_Target = vec4(c.rgb + sum * level, c.a);
}
