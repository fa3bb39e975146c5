// The colour pass of "反転": the straight colour in luma and chroma, the luma scaled and offset
// (1 - Y inverts it) and the chroma multiplied by invert (-1 turns the hue half round). Pixels
// with almost no alpha have no colour to speak of and stay as they are; nothing is clamped.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    float offset;
    float step;
    float invert;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 s = loadTexel(texture0, pixelPosition());
    float a = s.a;
    if (a < 0.001) {
        SV_Target = s;
        return;
    }
    vec3 c = s.rgb / a;
    float y = dot(c, lumaRow) * step + offset;
    float u = dot(c, blueRow) * invert;
    float v = dot(c, redRow) * invert;
    SV_Target = vec4(fromLumaChroma(y, u, v) * a, a);
}
