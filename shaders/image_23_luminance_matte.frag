// Luminance matte: alpha rises smoothly where the sampled luma falls between the limits.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    float limitMin;
    float limitMax;
    vec2 scale;
};
layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_Target;

void main() {
    vec4 c = texture(texture0, (TEXCOORD0 - 0.5) * scale + 0.5);
    float level = 1.0 - dot(c.rgb, lumaRow) - limitMin;
    float range = limitMax - limitMin;
    // Equal limits make a hard edge instead of a division by zero.
    float t = range != 0.0 ? clamp(level / range, 0.0, 1.0) : (level >= 0.0 ? 1.0 : 0.0);
    SV_Target = vec4(0.0, 0.0, 0.0, t * t * (3.0 - 2.0 * t));
}
