// Raster: every line is shifted sideways along a sine (or a sum of sines with noisy amplitudes),
// and each pixel averages the texels between the shifts of its two neighbouring lines. With
// VERTICAL the image's axes are swapped. RANDOM reads the smooth noise at texture slot 1.
// The noisy shift costs far more than a pixel's average and depends on the line alone: SHIFTS
// draws the shift of every line -1 .. n into column line + 1 of a one-row float image (the noise
// at slot 0), which SHIFT_TABLE reads at slot 1 instead of the noise.
#ifdef SHIFTS
#define RANDOM
layout(binding = 0) uniform sampler2D random;
#else
layout(binding = 0) uniform sampler2D texture0;
#ifdef SHIFT_TABLE
layout(binding = 1) uniform sampler2D shifts;
#elif defined(RANDOM)
layout(binding = 1) uniform sampler2D random;
#endif
#endif
layout(std140, binding = 0) uniform constant0 {
    int type;
    float shiftLength; // `length`: a member of that name would read as the array length
    float cycle;
    float PI2divideRange;
    float divideRange;
} raster;
layout(location = 0) out vec4 SV_Target;

#ifdef RANDOM
// The noise at an index reduced modulo 256 keeping its sign; negative indices lie outside.
float noiseAt(int column, int row) {
    if (column < 0 || row < 0) return 0.0;
    return texelFetch(random, ivec2(column, row), 0).r;
}

int reduced(int i) {
    return i - 256 * (i / 256);
}

float layerTerm(float position, float h, int c, int layer) {
    int i = reduced(int(h * position * raster.divideRange) + c);
    float a;
    if (layer == 1) {
        a = noiseAt(i, c);
    } else if (layer == 2) {
        a = noiseAt(c, i);
    } else {
        a = noiseAt(i, i);
    }
    return sin(h * position * raster.PI2divideRange) * a;
}

float shift(float line) {
    float p1 = line + raster.cycle;
    float p2 = line + raster.cycle * 0.5;
    float p3 = line + raster.cycle * 0.25;
    float sum = layerTerm(p1, 1.0, 1, 1) * 16.0 + layerTerm(p1, 2.0, 2, 1) * 8.0 + layerTerm(p1, 4.0, 3, 1) * 4.0;
    sum += layerTerm(p2, 1.0, 7, 2) * 8.0 + layerTerm(p2, 2.0, 8, 2) * 4.0 + layerTerm(p2, 4.0, 9, 2) * 2.0;
    sum += layerTerm(p3, 1.0, 13, 3) * 4.0 + layerTerm(p3, 2.0, 14, 3) * 2.0 + layerTerm(p3, 4.0, 15, 3);
    return sum / 49.0;
}
#else
float shift(float line) {
    return sin((line + raster.cycle) * raster.PI2divideRange);
}
#endif

#ifdef SHIFTS
void main() {
    SV_Target = vec4(shift(float(pixelPosition().x - 1)), 0.0, 0.0, 0.0);
}
#else
void main() {
    ivec2 p = pixelPosition();
#ifdef VERTICAL
    ivec2 q = p.yx; // along the line, then the line
#else
    ivec2 q = p;
#endif
    int L = int(raster.shiftLength);
#ifdef SHIFT_TABLE
    float before = texelFetch(shifts, ivec2(q.y, 0), 0).r;
    float after = texelFetch(shifts, ivec2(q.y + 2, 0), 0).r;
#else
    float before = shift(float(q.y - 1));
    float after = shift(float(q.y + 1));
#endif
    float lo = min(before, after), hi = max(before, after);
    int first = q.x - L + int(lo * raster.shiftLength + 0.5);
    int last = q.x - L + int(hi * raster.shiftLength + 0.5);
    vec4 sum = vec4(0.0);
    for (int i = first; i <= last; ++i) {
#ifdef VERTICAL
        sum += loadTexel(texture0, ivec2(q.y, i));
#else
        sum += loadTexel(texture0, ivec2(i, q.y));
#endif
    }
    SV_Target = sum / float(last - first + 1);
}
#endif
