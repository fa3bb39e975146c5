// The edge picture: a 3 x 3 Prewitt gradient of the stored texels (neighbours held inside the
// image) of the luma (QUANTITY 0), the alpha (1) or Y, U and V apart (2, lengths summed).
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec4 color;
    float limit;
    float ratio;
};
layout(location = 0) out vec4 SV_Target;

vec3 quantity(ivec2 p) {
    vec4 s = texelFetch(texture0, clamp(p, ivec2(0), textureSize(texture0, 0) - 1), 0);
#if QUANTITY == 1
    return vec3(s.a, 0.0, 0.0);
#else
    return vec3(dot(s.rgb, lumaRow), dot(s.rgb, blueRow), dot(s.rgb, redRow));
#endif
}

void main() {
    ivec2 p = pixelPosition();
    vec3 gx = vec3(0.0), gy = vec3(0.0);
    for (int i = -1; i <= 1; ++i) {
        gx += quantity(p + ivec2(1, i)) - quantity(p + ivec2(-1, i));
        gy += quantity(p + ivec2(i, 1)) - quantity(p + ivec2(i, -1));
    }
#if QUANTITY == 2
    float magnitude = length(vec2(gx.x, gy.x)) + length(vec2(gx.y, gy.y)) + length(vec2(gx.z, gy.z));
#else
    float magnitude = length(vec2(gx.x, gy.x));
#endif
    float a = texelFetch(texture0, p, 0).a;
    SV_Target = color * a * clamp((magnitude - limit) * ratio, 0.0, 1.0);
}
