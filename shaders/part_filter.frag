// The partial filter: the filtered image moved onto the frame, and as the second source the luma
// of the mask seen through the area's rotation and size around its centre. The blend state mixes
// the first colour with the frame by that second alpha.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D mask;
layout(std140, binding = 0) uniform constant0 {
    ivec2 offset;
    vec2 offsetMask;
    vec2 inverseMaskSize;
    float angleS;
    float angleC;
};
layout(location = 0, index = 0) out vec4 SV_Target0;
layout(location = 0, index = 1) out vec4 SV_Target1;

void main() {
    SV_Target0 = loadTexel(texture0, pixelPosition() + offset);
    vec2 d = gl_FragCoord.xy + offsetMask;
    vec2 u = vec2(d.x * angleC + d.y * angleS, -d.x * angleS + d.y * angleC) * inverseMaskSize + 0.5;
    SV_Target1 = vec4(0.0, 0.0, 0.0, dot(texture(mask, u).rgb, lumaRow));
}
