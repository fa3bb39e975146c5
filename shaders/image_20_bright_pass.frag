// Bright pass: the part of the luma above a threshold, scaled and limited.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    float threshold;
    float ratio;
    float limit;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 t = loadTexel(texture0, pixelPosition());
    float w = max(dot(t.rgb, lumaRow) - threshold, 0.0) * ratio;
    SV_Target = vec4(min(t.rgb * w, vec3(limit)), min(w, 1.0));
}
