// Each channel held in 0 to 1.
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = clamp(loadTexel(texture0, pixelPosition()), 0.0, 1.0);
}
