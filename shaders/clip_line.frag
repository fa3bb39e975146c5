// The diagonal clipping's alpha: one side of a line (or, with BAND, a band around it) stays, with
// a soft edge `length` pixels wide. Drawn with a blend state that multiplies the target by it.
layout(std140, binding = 0) uniform constant0 {
    vec2 offset;
    vec2 direction;
    float edgeLength; // `length` of the C++ block; a member of that name reads as .length()
    float range;
} clip; // named: `length` is also a built-in function
layout(location = 0) out vec4 SV_Target;

float smoothUnit(float x) {
    return x * x * (3.0 - 2.0 * x);
}

void main() {
    vec2 p = gl_FragCoord.xy + clip.offset;
    float d = dot(p, clip.direction);
#ifdef BAND
    float s = clip.range < 0.0 ? -1.0 : 1.0;
    float alpha = smoothUnit(clamp((clip.range - s * abs(d)) / clip.edgeLength, 0.0, 1.0));
#else
    float alpha = smoothUnit(clamp((d + clip.edgeLength * 0.5) / clip.edgeLength, 0.0, 1.0));
#endif
    SV_Target = vec4(0.0, 0.0, 0.0, alpha);
}
