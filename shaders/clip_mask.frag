// The mask filter's alpha: the luma of the mask sampled (sampler slot 0, zero outside) through
// the mask's rotation and extent around its position.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec2 offset;
    vec2 inverseMaskSize;
    float angleS;
    float angleC;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    vec2 p = gl_FragCoord.xy + offset;
    vec2 u = vec2(p.x * angleC + p.y * angleS, -p.x * angleS + p.y * angleC) * inverseMaskSize + 0.5;
    vec4 mask = texture(texture0, u);
    SV_Target = vec4(0.0, 0.0, 0.0, dot(mask.rgb, lumaRow));
}
