// One colour everywhere.
layout(std140, binding = 0) uniform constant0 {
    vec4 color;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = color;
}
