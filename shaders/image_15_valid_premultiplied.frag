// Each channel held in 0 to alpha: a valid premultiplied colour.
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 t = max(loadTexel(texture0, pixelPosition()), vec4(0.0));
    SV_Target = vec4(min(t.rgb, vec3(t.a)), t.a);
}
