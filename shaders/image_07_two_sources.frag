// Two colours for one target: the second is the second source of the dual-source blend states,
// whose alpha mixes the first colour with the target.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D texture1;
layout(location = 0, index = 0) out vec4 SV_Target0;
layout(location = 0, index = 1) out vec4 SV_Target1;

void main() {
    ivec2 p = pixelPosition();
    SV_Target0 = loadTexel(texture0, p);
    SV_Target1 = loadTexel(texture1, p);
}
