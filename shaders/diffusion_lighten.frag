// The diffused light: the blurred picture lightens the picture, and spreads beyond it.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D frameBuffer;
layout(std140, binding = 0) uniform constant0 {
    ivec2 offset;
    float level;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 q = pixelPosition();
    vec4 b = loadTexel(texture0, q);
    vec4 f = loadTexel(frameBuffer, q + offset);
    SV_Target = vec4(max(b.rgb, f.rgb * b.a), b.a) * level;
}
