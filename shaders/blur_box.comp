#version 450
// One box pass of the blur as a running sum: each invocation walks one line (a row for
// HORIZONTAL, else a column) once. The windows are those of blur_box.frag.
layout(local_size_x = LINES_PER_GROUP, local_size_y = 1, local_size_z = 1) in;

layout(binding = 0, rgba16f) uniform writeonly image2D dst;
layout(binding = 1, rgba16f) uniform readonly image2D src;
layout(std140, binding = 0) uniform constant0 {
    int width; // of dst
    int height;
    int range;
    float divide;
};
#ifdef SHARPEN
// The sharpen's last pass: the blur, held as a half float as its own image would hold it, pushes
// the original at the same place away from it by `level`, kept a valid premultiplied colour.
layout(binding = 2, rgba16f) uniform readonly image2D original;
layout(std140, binding = 1) uniform constant1 {
    float level;
};
#endif

int lineIndex;
int sourceLength;

vec4 load(int i) {
#if TYPE == 2
    i = clamp(i, 0, sourceLength - 1);
#endif
    if (i < 0 || i >= sourceLength) {
        return vec4(0.0);
    }
#ifdef HORIZONTAL
    return imageLoad(src, ivec2(i, lineIndex));
#else
    return imageLoad(src, ivec2(lineIndex, i));
#endif
}

void store(int i, vec4 value) {
#ifdef HORIZONTAL
    ivec2 at = ivec2(i, lineIndex);
#else
    ivec2 at = ivec2(lineIndex, i);
#endif
#ifdef SHARPEN
    vec4 b = vec4(unpackHalf2x16(packHalf2x16(value.rg)), unpackHalf2x16(packHalf2x16(value.ba)));
    vec4 s = imageLoad(original, at);
    value = vec4(clamp(s.rgb + (s.rgb - b.rgb) * level, vec3(0.0), vec3(s.a)), s.a);
#endif
    imageStore(dst, at, value);
}

void main() {
    lineIndex = int(gl_GlobalInvocationID.x);
#ifdef HORIZONTAL
    int lines = height;
    int length = width;
    sourceLength = imageSize(src).x;
#else
    int lines = width;
    int length = height;
    sourceLength = imageSize(src).y;
#endif
    if (lineIndex >= lines) {
        return;
    }
    vec4 sum = vec4(0.0);
#if TYPE == 0
    for (int x = 0; x < length; ++x) {
        sum += load(x);
        store(x, sum * divide);
        sum -= load(x - 2 * range);
    }
#else
    for (int i = -range; i < range; ++i) {
        sum += load(i);
    }
    for (int x = 0; x < length; ++x) {
        sum += load(x + range);
        store(x, sum * divide);
        sum -= load(x - range);
    }
#endif
}
