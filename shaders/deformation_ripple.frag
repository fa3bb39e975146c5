// Ripple: circular waves running out from `center`. Wave k (0 at the leading front) pulls the
// sampling point toward the centre along the ray; waves outside the count or between the
// intervals leave the pixel as it is.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 center;
    vec2 multiply; // 1 / wavelength, amplitude / 2
    float offset; // how far the front has run
    int rippleNum;
    int interval;
    int amplifier;
};
layout(location = 0) out vec4 SV_Target;

const float TWO_PI = 6.283185307179586;

void main() {
    vec2 p = gl_FragCoord.xy;
    vec2 d = p - center;
    float r = length(d);
    ivec2 own = pixelPosition();
    if (r == 0.0) {
        SV_Target = texelFetch(texture0, own, 0);
        return;
    }
    float wave = (offset - r) * multiply.x;
    float k = floor(wave);
    bool counted = rippleNum <= 0 || (k >= 0.0 && k < float(rippleNum));
    // A floored remainder: the wave index is negative ahead of the front.
    bool onInterval = k - float(interval) * floor(k / float(interval)) == 0.0;
    if (!counted || !onInterval) {
        SV_Target = texelFetch(texture0, own, 0);
        return;
    }
    float a = (cos(TWO_PI * (wave - k)) - 1.0) * multiply.y;
    float s = a / r;
    float A = float(amplifier);
    if (amplifier > 0) {
        if (k < A) s = s * k / A;
    } else if (amplifier < 0) {
        // Fading out, with the sign the waves have always had here.
        s = k < -A ? -s - k * s / A : 0.0;
    }
    SV_Target = texture(texture0, (p + d * s) / vec2(textureSize(texture0, 0)));
}
