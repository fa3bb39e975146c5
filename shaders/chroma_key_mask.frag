// The chroma key mask (m, u, v, k): the chroma distance ratio, the pixel's chroma, and k = 0
// inside the hue and saturation ranges rising to 1 an eighth beyond them.
layout(binding = 0) uniform sampler2D texture0;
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

const float pi = 3.14159265358979;

void main() {
    vec4 s = loadTexel(texture0, pixelPosition());
    if (s.a < 0.001) {
        SV_Target = vec4(0.0);
        return;
    }
    vec3 c = s.rgb / s.a;
    float u = dot(c, blueRow), v = dot(c, redRow);
    float h = atan(v, u) / pi;
    float sat = sqrt(u * u + v * v);
    float d = abs(h - keyH);
    if (d >= 1.0) {
        d = 2.0 - d;
    }
    float e = max(d - lenH, 0.0);
    SV_Target = vec4(max(abs(keyS - sat) / keyS, 8.0 * e), u, v, min(8.0 * (e + max(abs(sat - keyS) - lenS, 0.0)), 1.0));
}
