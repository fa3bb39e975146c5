// The fan clipping's alpha: a sector between the start and end directions is cut away (WIDE: for
// 180 degrees or more only the complementary sector stays), with soft edges. Drawn with a blend
// state that multiplies the target by it.
layout(std140, binding = 0) uniform constant0 {
    vec2 offset;
    vec2 directionS;
    vec2 directionE;
    vec2 directionL;
    float range;
    float limit;
};
layout(location = 0) out vec4 SV_Target;

float smoothUnit(float x) {
    return x * x * (3.0 - 2.0 * x);
}

void main() {
    vec2 p = gl_FragCoord.xy + offset;
    float s = dot(p, directionS);
    float t = dot(p, directionE);
    float l = dot(p, directionL);
#ifdef WIDE
    float m = min(s, t);
    float alpha = smoothUnit(clamp((m + range) / (2.0 * range), 0.0, 1.0)) *
                  smoothUnit(clamp((l + limit) / limit, 0.0, 1.0));
#else
    float m = max(s, t);
    float alpha = 1.0 - smoothUnit(clamp((range - m) / (2.0 * range), 0.0, 1.0)) *
                            smoothUnit(clamp((limit - l) / limit, 0.0, 1.0));
#endif
    SV_Target = vec4(0.0, 0.0, 0.0, alpha);
}
