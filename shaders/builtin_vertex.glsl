#version 450
// Shared by the built-in vertex shaders that take definitions; the shader's own text follows.
out gl_PerVertex {
    vec4 gl_Position;
};
