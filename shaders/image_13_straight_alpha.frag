// Premultiplied to straight alpha. A pixel without alpha has no colour to recover and stays
// transparent black, rather than a division by zero in the frame.
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 t = loadTexel(texture0, pixelPosition());
    SV_Target = t.a > 0.0 ? vec4(t.rgb / t.a, t.a) : vec4(0.0);
}
