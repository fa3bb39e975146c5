// Luma and chroma moved toward the colour's (times the pixel's alpha) by their levels.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec4 level;
    vec3 yuv;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 s = loadTexel(texture0, pixelPosition());
    vec3 c = vec3(dot(s.rgb, lumaRow), dot(s.rgb, blueRow), dot(s.rgb, redRow));
    c += (yuv * s.a - c) * level.xyz;
    SV_Target = vec4(fromLumaChroma(c.x, c.y, c.z), s.a);
}
