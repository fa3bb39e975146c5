#version 450
// The full-image quad without texture coordinates: four vertices of a strip in clip space.
layout(location = 0) in vec4 POSITION;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = POSITION;
}
