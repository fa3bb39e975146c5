// The image sampled with the sampler at slot 0 at the interpolated texture coordinate.
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = texture(texture0, TEXCOORD0);
}
