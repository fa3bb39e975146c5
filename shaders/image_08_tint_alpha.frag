// A colour multiplied by the texel's alpha (a mask or alpha image tinted).
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec4 color;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = color * loadTexel(texture0, pixelPosition()).a;
}
