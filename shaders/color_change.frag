// The matching pixels (mask alpha k = 0) take the after colour's chroma and a luma scaled by the
// two colours' lumas; the others keep their colour.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D diffmap;
layout(std140, binding = 0) uniform constant0 {
    float afterY;
    float afterU;
    float afterV;
    float beforeY;
    float beforeU;
    float beforeV;
    int range;
    float divie;
    float correct;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    vec4 s = loadTexel(texture0, p);
    if (s.a < 0.001) {
        SV_Target = vec4(0.0);
        return;
    }
    vec4 mask = loadTexel(diffmap, p);
    float k = mask.a;
    vec3 c = s.rgb / s.a;
    float y = dot(c, lumaRow);
    vec2 before = vec2(beforeU, beforeV);
    vec2 chroma = mask.yz;
    float r = mask.x * correct;
    if (r > 0.0 && r < 1.0) {
        chroma = clamp((chroma - before) / r + before, -0.5, 0.5);
    }
    float yt = y * afterY / max(y, beforeY);
    vec2 after = vec2(afterU, afterV);
    float y2 = yt + k * (y - yt);
    vec2 chroma2 = after + k * (chroma - after);
    SV_Target = vec4(fromLumaChroma(y2, chroma2.x, chroma2.y) * s.a, s.a);
}
