#version 450
// Lays a drawn surface (premultiplied, the size of the target) over the target pixel for pixel;
// the blend state does the source-over.
layout(binding = 0) uniform sampler2D surface;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 colour;

void main() {
    colour = texelFetch(surface, ivec2(gl_FragCoord.xy), 0);
}
