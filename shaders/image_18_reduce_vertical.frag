// Vertical reduction: the average of `step` texels of the pixel's column from row
// y * step + offset on, each row held inside the image.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    int step;
    int offset;
} reduction; // named: `step` is also a built-in function
layout(location = 0) out vec4 SV_Target;

void main() {
    ivec2 p = pixelPosition();
    int last = textureSize(texture0, 0).y - 1;
    int first = p.y * reduction.step + reduction.offset;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < reduction.step; ++i) {
        sum += loadTexel(texture0, ivec2(p.x, clamp(first + i, 0, last)));
    }
    SV_Target = reduction.step > 0 ? sum / float(reduction.step) : vec4(0.0);
}
