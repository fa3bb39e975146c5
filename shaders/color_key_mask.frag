// The colour key mask: alpha 1 where any of the luma and chroma distances to the key reaches its
// range, else 0; 0 where the source is (nearly) transparent.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec3 key;
    int range;
    vec3 len;
    float divie;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 s = loadTexel(texture0, pixelPosition());
    float a = 0.0;
    if (s.a >= 0.001) {
        vec3 c = s.rgb / s.a;
        vec3 d = abs(vec3(dot(c, lumaRow), dot(c, blueRow), dot(c, redRow)) - key);
        a = any(greaterThanEqual(d, len)) ? 1.0 : 0.0;
    }
    SV_Target = vec4(0.0, 0.0, 0.0, a);
}
