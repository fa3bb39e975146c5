// The gradation between two colours by the distance of the pixel centre to the line, the centre,
// the rectangle or the band, covering the object's own shape.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec4 col0;
    vec4 col1;
    vec2 offset;
    vec2 direction;
    float range;
    int type;
};
layout(location = 0) out vec4 SV_Target;

// x / range with x / 0 taken as +inf, -inf or 0 by the sign of x, so a zero width is a hard edge.
float overRange(float x) {
    if (range != 0.0) {
        return x / range;
    }
    return x > 0.0 ? 1e30 : (x < 0.0 ? -1e30 : 0.0);
}

float smoothFraction(float x) {
    float t = clamp(overRange(x), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void main() {
    vec4 s = loadTexel(texture0, pixelPosition());
    vec2 p = gl_FragCoord.xy + offset;
    vec2 perpendicular = vec2(-direction.y, direction.x);
    float f;
    switch (type) {
    case 0: f = 1.0 - smoothFraction(dot(p, direction) + range * 0.5); break;
    case 1: f = smoothFraction(length(p)); break;
    case 2: f = 1.0 - smoothFraction(range - abs(dot(p, direction)) - abs(dot(p, perpendicular))); break;
    case 3: f = 1.0 - smoothFraction(range - abs(dot(p, direction))); break;
    default: f = 0.0; break;
    }
    SV_Target = (col0 + f * (col1 - col0)) * s.a;
}
