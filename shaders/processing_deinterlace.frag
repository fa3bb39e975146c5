// Deinterlace: type 0 and 1 keep the rows whose parity is the type and rebuild the others from
// the rows above and below; type 2 softens every row with its neighbours. Rows are held inside
// the image.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    int type;
};
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    int last = textureSize(texture0, 0).y - 1;
    vec4 c = texelFetch(texture0, p, 0);
    vec4 up = texelFetch(texture0, ivec2(p.x, clamp(p.y - 1, 0, last)), 0);
    vec4 down = texelFetch(texture0, ivec2(p.x, clamp(p.y + 1, 0, last)), 0);
    if (type == 2) {
        SV_Target = (2.0 * c + up + down) * 0.25;
    } else if ((p.y & 1) == type) {
        SV_Target = c;
    } else {
        SV_Target = (up + down) * 0.5;
    }
}
