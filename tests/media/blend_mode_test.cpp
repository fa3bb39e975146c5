// The blend-mode composition of image shaders 24 and 25 against a CPU computation of each mode.
#include "tests/media/draw_fixture.h"

#include <algorithm>
#include <cmath>

namespace MediaTest {
namespace {

// Each row is longer than 11 and each column longer than 9, so the repeating patterns below pass
// through all their alpha cases.
constexpr int width = 17;
constexpr int height = 13;

// Source: premultiplied, some pixels below the 0.001 alpha cut-off (one exactly at it).
Rgba sourcePixel(int x, int y) {
    int k = (x * 5 + y * 3) % 11;
    if (k == 0) {
        // Colour without alpha: it would show in the target if the cut-off were missed.
        return {0.5f, 0.25f, 0.0f, 0.0f};
    }
    if (k == 1) {
        return {0.0f, 0.0f, 0.0f, 1.0f / 2048.0f}; // about 0.00049
    }
    float a = static_cast<float>(k) / 10.0f;
    // Rounds alpha to a multiple of 1/256, so 0.3 becomes 77/256.
    a = std::round(a * 256.0f) / 256.0f;
    // The fraction is at most 15/16, so no colour exceeds its alpha, as premultiplied pixels
    // require.
    auto part = [&](int m) { return a * static_cast<float>((x * m + y) % 16) / 16.0f; };
    return {part(3), part(7), part(5), a};
}

// Frame: premultiplied with colours on both sides of 0.5, some fully transparent.
Rgba framePixel(int x, int y) {
    int k = (x * 3 + y * 7) % 9;
    float a = static_cast<float>(k) / 8.0f;
    auto part = [&](int m) { return a * static_cast<float>((x + y * m) % 8) / 8.0f; };
    return {part(2), part(3), part(5), a};
}

Rgba fromLumaChroma(float y, float cb, float cr) {
    return {y + 1.402f * cr, y - 0.344f * cb - 0.714f * cr, y + 1.772f * cb, 0};
}
// The luma weights add up to 1 and the chroma weights in each of the next two functions to 0, so a
// grey pixel has no chroma.
float lumaOf(const Rgba& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }
float blueOf(const Rgba& c) { return -0.169f * c[0] - 0.331f * c[1] + 0.5f * c[2]; }
float redOf(const Rgba& c) { return 0.5f * c[0] - 0.419f * c[1] - 0.081f * c[2]; }

Rgba scaleToAlpha(Rgba v, float a) {
    // Written as a negated comparison so that zero alpha, and NaN too, ends as transparent black
    // instead of a division.
    if (!(v[3] > 0)) {
        return {0, 0, 0, 0};
    }
    for (float& c : v) {
        // Alpha is the last component, so the colours are divided by its old value before it
        // changes itself.
        c *= a / v[3];
    }
    return v;
}

// The shader's result r for source s over frame d with opacity k.
Rgba compose(const Rgba& s, const Rgba& d, int blend, float k) {
    Rgba r{};
    // The frame's colour weighted by source alpha, which puts it on the same scale as the
    // premultiplied source for modes 8 and 9.
    Rgba t{s[3] * d[0], s[3] * d[1], s[3] * d[2], 0};
    for (int c = 0; c < 3; ++c) {
        float sc = s[c], dc = d[c], sa = s[3];
        // Results stay premultiplied by source alpha, which is why `sa` stands where a formula for
        // plain colours would have 1, as in the upper limit of modes 10 and 11.
        switch (blend) {
        case 1: r[c] = dc * sa + sc; break;
        case 2: r[c] = dc * sa - sc; break;
        case 3: r[c] = dc * sc; break;
        case 4: r[c] = dc * (sa - sc) + sc; break;
        case 5: r[c] = dc < 0.5f ? 2 * dc * sc : 2 * (dc * (sa - sc) + sc) - sa; break;
        case 6: r[c] = std::max(sc, sa * dc); break;
        case 7: r[c] = std::min(sc, sa * dc); break;
        case 10: r[c] = std::min(sa, std::max(0.0f, dc * sa + sc - sa)); break;
        case 11: r[c] = std::min(sa, std::max(0.0f, dc * sa + 2 * sc - sa)); break;
        case 12: r[c] = std::fabs(dc * sa - sc); break;
        default: r[c] = sc; break;
        }
    }
    // These two mix all three channels, so they replace the result of the loop: 8 takes luma from
    // the source and chroma from the frame, 9 the reverse.
    if (blend == 8) {
        r = fromLumaChroma(lumaOf(s), blueOf(t), redOf(t));
    } else if (blend == 9) {
        r = fromLumaChroma(lumaOf(t), blueOf(s), redOf(s));
    }
    auto sum = [](Rgba a, float ka, Rgba b, float kb) {
        return Rgba{a[0] * ka + b[0] * kb, a[1] * ka + b[1] * kb, a[2] * ka + b[2] * kb, a[3] * ka + b[3] * kb};
    };
    // These modes return a finished pixel with its own alpha. In mode 20, source alpha 0.5 at
    // opacity 0.75 over frame alpha 0.875 sums to 1.25, is capped at 1, and the colours shrink by
    // 0.8.
    switch (blend) {
    case 20: return scaleToAlpha(sum(s, k, d, 1), std::min(s[3] * k + d[3], 1.0f));
    case 21: return scaleToAlpha(sum(s, k, d, 1 - s[3] * k), std::min(s[3] * k + d[3], 1.0f));
    case 22: return scaleToAlpha(sum(s, k, d, 1), std::max(d[3], s[3] * k));
    case 23: return scaleToAlpha(d, std::max(d[3] - s[3] * k, 0.0f));
    default: break;
    }
    r[3] = s[3];
    // Opacity scales colour and alpha alike, which keeps the result premultiplied for the blend
    // that follows.
    for (float& c : r) {
        c *= k;
    }
    return r;
}

// What ends in the target: modes 20 to 23 replace it (blend state 3), the others go over it
// with blend state 0; a source below the cut-off leaves it alone.
Rgba expectedPixel(const Rgba& s, const Rgba& d, int blend, float k) {
    // The test uses source alpha before opacity is applied, so a low opacity alone does not
    // trigger the cut-off.
    if (s[3] < 0.001f) {
        return d;
    }
    Rgba r = compose(s, d, blend, k);
    if (blend >= 20) {
        return r;
    }
    // Premultiplied over: a result alpha of 0.375 on a frame alpha of 0.5 gives 0.375 + 0.5 *
    // 0.625 = 0.6875.
    return {r[0] + d[0] * (1 - r[3]), r[1] + d[1] * (1 - r[3]), r[2] + d[2] * (1 - r[3]), r[3] + d[3] * (1 - r[3])};
}

struct BlendCase {
    int blend;
    float alpha;
};

class BlendModes : public DrawTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendModes, MatchTheCpuReference) {
    auto [blend, alpha] = GetParam();
    FloatImage source(width, height, sourcePixel);
    FloatImage frame(width, height, framePixel);
    auto input = source.upload();
    // The frame is uploaded twice: one copy is read by the shader, the other is the target being
    // drawn on.
    auto frameCopy = frame.upload();
    auto target = frame.upload();
    // The threshold must agree with the one in expectedPixel, which picks the formula for the same
    // two states.
    const Media::BlendState* state = resources->blendStates[blend >= 20 ? 3 : 0];
    shaders().setConstants(Shader::BlendConstants{blend, alpha, {0, 0}});
    shaders().image(Shader::Blend).drawTwoSourcesToBuffer(*target, *input, *frameCopy, state);
    EXPECT_TRUE(matches(readImage(*target),
                        [&](int x, int y) { return expectedPixel(source.at(x, y), frame.at(x, y), blend, alpha); }));

    // The same with the source read at an offset: outside it is transparent, so the frame stays.
    auto shifted = frame.upload();
    // Target pixel (5, 4) now reads source (3, 7). Columns 0 and 1 and rows from 10 on fall
    // outside the source.
    shaders().setConstants(Shader::BlendConstants{blend, alpha, {-2, 3}});
    shaders().image(Shader::BlendOffset).drawTwoSourcesToBuffer(*shifted, *input, *frameCopy, state);
    EXPECT_TRUE(matches(readImage(*shifted), [&](int x, int y) {
        return expectedPixel(source.at(x - 2, y + 3), frame.at(x, y), blend, alpha);
    }));
}

// Mode 13 has no formula of its own in compose and falls to the default, the plain source colour,
// as mode 0 does.
INSTANTIATE_TEST_SUITE_P(
    Table, BlendModes,
    ::testing::Values(BlendCase{0, 1.0f}, BlendCase{1, 0.75f}, BlendCase{2, 0.75f}, BlendCase{3, 0.75f},
                      BlendCase{4, 0.75f}, BlendCase{5, 0.75f}, BlendCase{6, 0.75f}, BlendCase{7, 0.75f},
                      BlendCase{8, 0.75f}, BlendCase{9, 0.75f}, BlendCase{10, 0.75f}, BlendCase{11, 0.75f},
                      BlendCase{12, 0.75f}, BlendCase{13, 0.5f}, BlendCase{20, 0.75f}, BlendCase{21, 0.75f},
                      BlendCase{22, 0.75f}, BlendCase{23, 0.75f},
                      // No opacity over transparent frame pixels: nothing to divide by.
                      BlendCase{20, 0.0f}, BlendCase{21, 0.0f}, BlendCase{22, 0.0f}, BlendCase{23, 0.0f}),
    [](const ::testing::TestParamInfo<BlendCase>& info) {
        // Test names must be unique, and modes 20 to 23 appear twice, so the runs with zero
        // opacity get a suffix.
        return "mode" + std::to_string(info.param.blend) + (info.param.alpha == 0.0f ? "_transparent" : "");
    });

TEST_F(DrawTest, SourceBelowTheCutOffLeavesTheTargetInEveryMode) {
    // Odd columns have no alpha and even ones 1/2048, about 0.00049; both are below 0.001 while
    // the colour is strong enough to be noticed.
    FloatImage faint(width, height, [](int x, int) { return Rgba{0.5f, 0.5f, 0.5f, x % 2 ? 0.0f : 1.0f / 2048.0f}; });
    FloatImage frame(width, height, framePixel);
    auto input = faint.upload();
    auto frameCopy = frame.upload();
    for (int blend : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23}) {
        SCOPED_TRACE(blend);
        // A fresh target for each mode, so a change made by one cannot carry over into the next.
        auto target = frame.upload();
        shaders().setConstants(Shader::BlendConstants{blend, 1.0f, {0, 0}});
        shaders()
            .image(Shader::Blend)
            .drawTwoSourcesToBuffer(*target, *input, *frameCopy, resources->blendStates[blend >= 20 ? 3 : 0]);
        // Untouched pixels go through no arithmetic, so there is no rounding difference to allow
        // for.
        EXPECT_TRUE(matches(
            readImage(*target), [&](int x, int y) { return frame.at(x, y); }, 0.0f));
    }
}

} // namespace
} // namespace MediaTest
