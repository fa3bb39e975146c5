// The transparency pass of "反転": alpha becomes 1 - alpha with the straight colour kept; where
// there was (almost) nothing the result is opaque white.
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 s = loadTexel(texture0, pixelPosition());
    if (s.a < 0.001) {
        SV_Target = vec4(1.0);
        return;
    }
    float b = 1.0 - s.a;
    SV_Target = vec4(s.rgb / s.a * b, b);
}
