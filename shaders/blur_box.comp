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
    imageStore(dst, ivec2(i, lineIndex), value);
#else
    imageStore(dst, ivec2(lineIndex, i), value);
#endif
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
