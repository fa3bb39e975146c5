// The colour correction: the YUV step (hue turn, luma and chroma scale) when asked, then contrast
// and brightness on every channel, optionally clamped.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    float brightness;
    float contrast;
    float hue;
    float luminance;
    float chroma;
    int processSaturate;
    int processYUV;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 s = loadTexel(texture0, pixelPosition());
    if (s.a < 0.001) {
        SV_Target = s;
        return;
    }
    vec3 c = s.rgb / s.a;
    if (processYUV != 0) {
        float y = dot(c, lumaRow), u = dot(c, blueRow), v = dot(c, redRow);
        float ch = cos(hue), sh = sin(hue);
        float u2 = (u * ch - v * sh) * chroma, v2 = (v * ch + u * sh) * chroma;
        c = fromLumaChroma(y * luminance, u2, v2);
    }
    c = c * contrast + brightness;
    float a = s.a;
    if (processSaturate != 0) {
        c = clamp(c, 0.0, 1.0);
        a = clamp(a, 0.0, 1.0);
    }
    SV_Target = vec4(c * a, a);
}
