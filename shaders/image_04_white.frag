// Opaque white everywhere.
layout(location = 0) out vec4 SV_Target;

void main() {
    SV_Target = vec4(1.0);
}
