// Colour kept, alpha 1.
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = vec4(loadTexel(texture0, pixelPosition()).rgb, 1.0);
}
