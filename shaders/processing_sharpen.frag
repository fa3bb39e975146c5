// Unsharp mask: the source pushed away from its blurred copy by `level`, kept a valid
// premultiplied colour.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D blurBuffer;
layout(std140, binding = 0) uniform constant0 {
    float level;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    vec4 s = texelFetch(texture0, p, 0);
    vec4 b = texelFetch(blurBuffer, p, 0);
    SV_Target = vec4(clamp(s.rgb + (s.rgb - b.rgb) * level, vec3(0.0), vec3(s.a)), s.a);
}
