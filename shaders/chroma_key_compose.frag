// The source kept by the chroma key mask (texture 1), with the partly matching pixels' chroma
// pushed away from the key when colour correction is on.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D diffmap;
layout(std140, binding = 0) uniform constant0 {
    float keyH;
    float keyS;
    float lenH;
    float lenS;
    float keyU;
    float keyV;
    int range;
    float divie;
    float correct;
    float transparent;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    vec4 mask = loadTexel(diffmap, p);
    float k = mask.a;
    if (k < 0.001) {
        SV_Target = vec4(0.0);
        return;
    }
    vec4 s = loadTexel(texture0, p);
    float a = k * min(max(mask.x, transparent), 1.0);
    float m = mask.x * correct;
    if (m < 0.001 || m >= 1.0 || s.a <= 0.0) {
        SV_Target = s * a;
        return;
    }
    float y = dot(s.rgb / s.a, lumaRow);
    vec2 key = vec2(keyU, keyV);
    vec2 chroma = clamp((mask.yz - key) / m + key, -0.5, 0.5);
    SV_Target = vec4(fromLumaChroma(y, chroma.x, chroma.y) * s.a, s.a) * a;
}
