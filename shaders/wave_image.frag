// The waveform display: a picture of values in cells. The waveform (default) draws a line through
// the levels of the columns' values; SPECTRUM draws bars from the bottom, and with MIRROR from the
// middle line outwards both ways.
layout(binding = 0) uniform sampler2D texture0;
layout(std140, binding = 0) uniform constant0 {
    vec4 color;
    ivec2 size;
    ivec2 res;
    vec2 pad;
    float vol;
} wave;
layout(location = 0) out vec4 SV_Target;

// Value k of the row; 0 outside it.
float value(int k) {
    return loadTexel(texture0, ivec2(k, 0)).r;
}

// A cell coordinate n / d (n, d > 0) split into its cell and the fraction within it. Computed in
// integers: a float division may land a hair below a cell boundary and move a whole row.
void cellOf(int n, int d, out int cell, out float fraction) {
    cell = n / d;
    fraction = float(n - cell * d) / float(d);
}

// num / den where a neighbouring level makes den 0 (both sides of a branch may be evaluated).
float ramp(int num, int den) {
    return den == 0 ? 0.0 : float(num) / float(den);
}

#if !defined(SPECTRUM)
// The row of column k's level, counted from the top (positive values lie lower).
int level(int k) {
    return int(trunc(float(wave.res.y) * (value(k) * wave.vol + 0.5)));
}
#endif

void main() {
    // Twice the pixel centre, from the top-left: whole numbers.
    ivec2 p = ivec2(gl_FragCoord.xy) * 2 + 1;
    int w = wave.size.x, h = wave.size.y;
    int i, j;
    float fu, fv;
    cellOf(wave.res.x * p.x, 2 * w, i, fu);
#if defined(MIRROR)
    cellOf(wave.res.y * abs(2 * h - 2 * p.y), 2 * h, j, fv);
#elif defined(SPECTRUM)
    cellOf(wave.res.y * (2 * h - p.y), 2 * h, j, fv);
#else
    cellOf(wave.res.y * p.y, 2 * h, j, fv);
#endif
    if (abs(fu - 0.5) > wave.pad.x || abs(fv - 0.5) > wave.pad.y) {
        SV_Target = vec4(0.0);
        return;
    }
#if defined(SPECTRUM)
    int top = int(trunc(value(i) * wave.vol * float(wave.res.y)));
#if defined(MIRROR)
    bool drawn = j <= top; // the middle row of cells is always drawn
#else
    bool drawn = j < top;
#endif
    SV_Target = drawn ? wave.color : vec4(0.0);
#else
    int before = level(i - 1), here = level(i), next = level(i + 1), after = level(i + 2);
    if ((here <= j && j <= next + 1) || (next <= j && j <= here + 1)) {
        SV_Target = wave.color;
        return;
    }
    // Fading coverage from the segments on either side.
    float a = 0.0;
    if (before <= j && j <= here + 1) {
        a = ramp(j - before, here + 1 - before);
    } else if (here <= j && j <= before + 1) {
        a = ramp(j - before - 1, here - before - 1);
    }
    if (next <= j && j <= after + 1) {
        a += ramp(j - after - 1, next - after - 1);
    } else if (after <= j && j <= next + 1) {
        a += ramp(j - after, next + 1 - after);
    }
    SV_Target = wave.color * clamp(a, 0.0, 1.0);
#endif
}
