// The object block of the 3D object shaders (Shader::ObjectConstant, std140). Each row of a
// matrix is stored as one row, so `M * v` gives the dot product of v with each row.
layout(std140, binding = 0) uniform ObjectConstant {
    layout(row_major) mat4 projection;
    float alpha;
    int blend;
    ivec2 drawGrid;
    layout(row_major) mat4 normalWorld;
    float shine;
    ivec2 keptOrigin;
    vec4 ownMap;
    vec4 ownCover;
};
