#version 450
// The full-image quad with texture coordinates; TEXCOORD0 meets pixel shaders at location 0.
layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD;

layout(location = 0) out vec2 TEXCOORD0;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = POSITION;
    TEXCOORD0 = TEXCOORD;
}
