// The waveform display drawing on the GPU: the picture of given samples against references
// computed from the drawing rules (levels counted from the top, cells, the mirror's middle row,
// the fading coverage beside the line) and the presets' cells.
#include "effects/wave_image_input.h"
#include "media/audio_buffer.h"
#include "tests/effects/filter_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using FilterTest::FloatImage;
using FilterTest::Rgba;
using MediaTest::matches;

class WaveImageRender : public FilterTest::GpuFilter {
protected:
    void SetUp() override {
        FilterTest::GpuFilter::SetUp();
        wave = create<WaveImageInput>("音声波形表示");
        ASSERT_TRUE(wave);
    }
    // The picture of the samples; an empty image when there is none.
    FloatImage draw(const Media::AudioBuffer& sound) {
        auto image = wave->drawSound(context, sound);
        if (!image) return FloatImage(0, 0, {});
        return read(*image);
    }
    std::shared_ptr<WaveImageInput> wave;
};

// Stereo samples, left(k) and right(k).
Media::AudioBuffer stereo(int count, const std::function<float(int)>& left, const std::function<float(int)>& right) {
    Media::AudioBuffer sound;
    sound.resize(count, 2);
    for (int k = 0; k < count; ++k) {
        sound.getChannelBuffer(0)[k] = left(k);
        sound.getChannelBuffer(1)[k] = right(k);
    }
    return sound;
}
Media::AudioBuffer steady(int count, float level) {
    return stereo(
        count, [=](int) { return level; }, [=](int) { return level; });
}

const Rgba none{0, 0, 0, 0};

// The rows that hold the colour from column `first` on; every other pixel there must be
// transparent.
::testing::AssertionResult onlyRows(const FloatImage& image, const std::vector<int>& rows, const Rgba& colour,
                                    int first = 0) {
    for (int y = 0; y < image.height; ++y) {
        const bool coloured = std::find(rows.begin(), rows.end(), y) != rows.end();
        for (int x = first; x < image.width; ++x) {
            const Rgba seen = image.at(x, y);
            const Rgba& expected = coloured ? colour : none;
            for (int c = 0; c < 4; ++c)
                if (std::fabs(seen[c] - expected[c]) > 2e-3f)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c << " is "
                                                         << seen[c] << ", not " << expected[c];
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(WaveImageRender, ASteadyLevelIsALineTwoRowsHighAtItsLevel) {
    struct Case {
        const char* what;
        float level; // each channel; the line follows their sum
        double volume;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"sum 1 at volume 100: a quarter below the middle", 0.5f, 100, {300, 301}},
        {"volume 0: the middle line", 0.5f, 0, {200, 201}},
        {"silence: the middle line", 0.0f, 100, {200, 201}},
        {"sum -1: a quarter above the middle", -0.5f, 100, {100, 101}},
        {"volume 200: the line lies below the picture", 0.5f, 200, {}},
    };
    for (const auto& c : cases) {
        set(*wave, "音量", c.volume);
        const auto image = draw(steady(1600, c.level));
        ASSERT_EQ(image.width, 800) << c.what;
        ASSERT_EQ(image.height, 400) << c.what;
        // Column 0 fades towards the middle line: its left neighbour lies outside the values,
        // which count as 0.
        EXPECT_TRUE(onlyRows(image, c.rows, {1, 1, 1, 1}, 1)) << c.what;
    }
}

TEST_F(WaveImageRender, NoSamplesGiveNoPicture) {
    EXPECT_FALSE(wave->drawSound(context, Media::AudioBuffer()));
    wave->spectrum.value = true;
    EXPECT_FALSE(wave->drawSound(context, Media::AudioBuffer())) << "no bands either";
}

TEST_F(WaveImageRender, TheMirroredSpectrumAtVolumeZeroShowsOnlyItsMiddleRow) {
    wave->spectrum.value = true;
    wave->mirror.value = true;
    set(*wave, "音量", 0);
    set(*wave, "高さ", 401);
    wave->color.red = 255;
    wave->color.green = 128;
    wave->color.blue = 0;
    const auto image = draw(steady(1600, 0.5f));
    ASSERT_EQ(image.height, 401);
    EXPECT_TRUE(onlyRows(image, {200}, {1, 128 / 255.0f, 0, 1}));
}

// The waveform rule, from the values of the row: the level of column k is a row counted from the
// top; the pixel is full between the levels of its column and the next, and fades along the
// segments on either side. A 0 denominator gives no coverage.
Rgba waveformPixel(const std::vector<float>& s, const WaveImageInput::Constants& k, int x, int y) {
    const double u = k.res[0] * (x + 0.5) / k.size[0], v = k.res[1] * (y + 0.5) / k.size[1];
    if (std::fabs(u - std::floor(u) - 0.5) > k.pad[0] || std::fabs(v - std::floor(v) - 0.5) > k.pad[1]) return none;
    const int i = static_cast<int>(u), j = static_cast<int>(v);
    const auto level = [&](int n) {
        const float value = n >= 0 && n < static_cast<int>(s.size()) ? s[n] : 0.0f;
        return static_cast<int>(std::trunc(k.res[1] * (value * k.vol + 0.5f)));
    };
    const auto ramp = [](int num, int den) { return den == 0 ? 0.0 : static_cast<double>(num) / den; };
    const int l0 = level(i - 1), l1 = level(i), l2 = level(i + 1), l3 = level(i + 2);
    double a = 1;
    if (!((l1 <= j && j <= l2 + 1) || (l2 <= j && j <= l1 + 1))) {
        a = 0;
        if (l0 <= j && j <= l1 + 1)
            a = ramp(j - l0, l1 + 1 - l0);
        else if (l1 <= j && j <= l0 + 1)
            a = ramp(j - l0 - 1, l1 - l0 - 1);
        if (l2 <= j && j <= l3 + 1)
            a += ramp(j - l3 - 1, l2 - l3 - 1);
        else if (l3 <= j && j <= l2 + 1)
            a += ramp(j - l3, l2 + 1 - l3);
        a = std::clamp(a, 0.0, 1.0);
    }
    return {static_cast<float>(k.color[0] * a), static_cast<float>(k.color[1] * a), static_cast<float>(k.color[2] * a),
            static_cast<float>(a)};
}

TEST_F(WaveImageRender, TheLineFadesAlongItsSegmentsInEveryCellLayout) {
    // Values whose levels lie half a row inside a row (no rounding can move them), with jumps up
    // and down, equal neighbours and neighbours one row apart, where the fades divide by zero.
    const std::vector<int> pattern{200, 200, 201, 199, 260, 120, 121, 120, 300, 300, 40, 395, 2, 201};
    const auto levelsOf = [&](int rows, double vol) {
        return [=](int k) {
            const int m = pattern[k % pattern.size()] * rows / 400;
            return static_cast<float>(((m + 0.5) / rows - 0.5) / vol);
        };
    };
    struct Case {
        const char* what;
        int columns, rows, spaceX, spaceY;
        int samples;
    };
    const Case cases[] = {
        {"one cell per pixel", 0, 0, 0, 0, 1600},
        {"Type2 cells", 200, 100, 50, 50, 1600},
        {"more columns than samples", 900, 0, 0, 0, 500},
        {"fewer samples than pixels", 0, 0, 0, 0, 300},
    };
    wave->color.red = 0;
    wave->color.green = 255;
    wave->color.blue = 128;
    for (const auto& c : cases) {
        wave->horizontalResolution.value = c.columns;
        wave->verticalResolution.value = c.rows;
        wave->horizontalSpace.value = c.spaceX;
        wave->verticalSpace.value = c.spaceY;
        const auto sound = stereo(c.samples, levelsOf(c.rows ? c.rows : 400, 0.25), [](int) { return 0.0f; });
        const auto plan = wave->planDrawing(context, sound);
        ASSERT_EQ(plan.shader, WaveImageInput::Shader::Waveform) << c.what;
        EXPECT_EQ(plan.constants.res[0], c.columns ? std::min(c.columns, c.samples) : 800) << c.what;
        const auto image = draw(sound);
        EXPECT_TRUE(matches(image, [&](int x, int y) { return waveformPixel(plan.values, plan.constants, x, y); }))
            << c.what;
    }
}

// The spectrum rule: bars of cells from the bottom, or from the middle row outwards both ways.
Rgba spectrumPixel(const WaveImageInput::Plan& plan, int x, int y) {
    const auto& k = plan.constants;
    const bool mirrored = plan.shader == WaveImageInput::Shader::MirroredSpectrum;
    const double h = k.size[1];
    const double u = k.res[0] * (x + 0.5) / k.size[0];
    const double v = mirrored ? k.res[1] * std::fabs(h - 2 * (y + 0.5)) / h : k.res[1] * (h - (y + 0.5)) / h;
    if (std::fabs(u - std::floor(u) - 0.5) > k.pad[0] || std::fabs(v - std::floor(v) - 0.5) > k.pad[1]) return none;
    const int i = static_cast<int>(u), j = static_cast<int>(v);
    const float value = i < static_cast<int>(plan.values.size()) ? plan.values[i] : 0.0f;
    const int top = static_cast<int>(std::trunc(value * k.vol * static_cast<float>(k.res[1])));
    const bool drawn = mirrored ? j <= top : j < top;
    return drawn ? Rgba{k.color[0], k.color[1], k.color[2], 1} : none;
}

TEST_F(WaveImageRender, ThePresetsDrawTheSpectrumInTheirCells) {
    // A loud tone and its overtone: some bars reach high, most stay low.
    const auto tone = stereo(
        1600, [](int k) { return static_cast<float>(0.5 * std::sin(k * 2 * M_PI * 440 / 48000)); },
        [](int k) { return static_cast<float>(0.4 * std::sin(k * 2 * M_PI * 3000 / 48000)); });
    for (const auto& preset : WaveImageInput::presets()) {
        wave->applyPreset(preset);
        const auto plan = wave->planDrawing(context, tone);
        const auto image = draw(tone);
        ASSERT_EQ(image.width, 800) << preset.name;
        if (!preset.spectrum) continue;
        EXPECT_EQ(plan.values.size(), preset.horizontalResolution ? std::size_t(preset.horizontalResolution) : 800u)
            << preset.name;
        const float loudest = *std::max_element(plan.values.begin(), plan.values.end());
        EXPECT_GE(loudest * plan.constants.vol * plan.constants.res[1], 2) << preset.name << ": bars above a row";
        EXPECT_TRUE(matches(image, [&](int x, int y) { return spectrumPixel(plan, x, y); })) << preset.name;
    }
}

TEST_F(WaveImageRender, Type5Shows40By40CellsWithEightyPercentHorizontalSpacing) {
    wave->applyPreset(WaveImageInput::presets()[4]);
    const auto image = draw(steady(1600, 0.0f));
    ASSERT_EQ(image.width, 800);
    // Cells of 20 x 10 pixels; the drawn fifth of a cell is its middle four columns.
    for (int x = 0; x < 800; ++x) {
        const bool drawnColumn = x % 20 >= 8 && x % 20 <= 11;
        for (int y : {0, 100, 194, 195, 199, 200, 204, 205, 399}) {
            const bool middle = y >= 195 && y <= 204; // the mirror's middle row of cells
            const float alpha = image.at(x, y)[3];
            EXPECT_EQ(alpha, drawnColumn && middle ? 1.0f : 0.0f) << x << ", " << y;
        }
    }
}

} // namespace
