// The full-frame quad of the lighting pass: the position and the corner's view ray pass through.
// Follows builtin_vertex.glsl. The input layout places inputs in the order the shader first reads
// them (unread ones last, as declared), which is their order in the 40-byte vertex.
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec3 NORMAL;
layout(location = 2) in vec2 TEXCOORD;
layout(location = 3) in float COLOR;

layout(location = 2) out vec3 NORMAL0;

void main() {
    vec4 position = vec4(POSITION, 1.0);
    vec3 ray = NORMAL;
    gl_Position = position;
    NORMAL0 = ray;
}
