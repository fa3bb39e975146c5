// Straight to premultiplied alpha.
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 t = loadTexel(texture0, pixelPosition());
    SV_Target = vec4(t.rgb * t.a, t.a);
}
