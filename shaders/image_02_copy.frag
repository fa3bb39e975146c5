// Plain copy.
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = loadTexel(texture0, pixelPosition());
}
