// The source, read at the pixel position plus an offset, composed onto the frame by blend mode.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D frameBuffer;
layout(std140, binding = 0) uniform constant0 {
    int blend;
    float alpha;
    ivec2 offset;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    vec4 s = loadTexel(texture0, p + offset);
    if (s.a < 0.001) {
        discard;
    }
    SV_Target = composeBlend(s, loadTexel(frameBuffer, p), blend, alpha);
}
