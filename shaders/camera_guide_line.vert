// The camera guide lines: positions already projected (x, y, depth), and the quad coordinates
// (along, across) that the guide shader measures its soft edges with.
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 TEXCOORD;

layout(location = 0) out vec2 TEXCOORD0;

void main() {
    vec3 position = POSITION;
    vec4 quad = TEXCOORD;
    gl_Position = vec4(position, 1.0);
    TEXCOORD0 = quad.xy;
}
