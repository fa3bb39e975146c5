// The source composed onto the frame by blend mode. Nearly transparent source pixels leave the
// target as it is.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D frameBuffer;
layout(std140, binding = 0) uniform constant0 {
    int blend;
    float alpha;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    vec4 s = loadTexel(texture0, p);
    if (s.a < 0.001) {
        discard;
    }
    SV_Target = composeBlend(s, loadTexel(frameBuffer, p), blend, alpha);
}
