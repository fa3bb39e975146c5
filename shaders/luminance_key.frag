// The luminance key: the pixel times saturate(f), f by the mode from the luma's distance to the
// reference. A zero range makes x / 0 +inf, -inf or 0 by the sign of x: a hard edge, never NaN.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    int type;
    float offset;
    float range;
};
layout(location = 0) out vec4 SV_Target;

float overRange(float x) {
    if (range != 0.0) {
        return x / range;
    }
    return x > 0.0 ? 1e30 : (x < 0.0 ? -1e30 : 0.0);
}

void main() {
    vec4 s = loadTexel(texture0, pixelPosition());
    if (s.a < 0.001) {
        SV_Target = s;
        return;
    }
    float y = dot(s.rgb / s.a, lumaRow);
    float d = overRange(abs(y - offset));
    float f;
    switch (type) {
    case 0: f = overRange(y - offset) + 1.0; break;
    case 1: f = overRange(offset - y) + 1.0; break;
    case 2: f = 1.0 - d; break;
    case 3: f = 1.0 - d >= 0.0 ? 1.0 : 0.0; break;
    case 4: f = d; break;
    case 5: f = d >= 1.0 ? 1.0 : 0.0; break;
    default: f = 0.0; break;
    }
    SV_Target = s * clamp(f, 0.0, 1.0);
}
