#pragma once
// The fixture of the GPU filter tests: the registry built with the GPU service and the shared draw
// resources (so the prototypes load their shaders), a render context for an object, items set by
// name, float images in and out, and the CPU side of the reference computations.
#include "effect/effect_base.h"
#include "effect/effect_context.h"
#include "media/resource_buffer.h"
#include "tests/effects/builtin_test_support.h"
#include "tests/media/draw_fixture.h"
#include "tests/media/style_fixture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace FilterTest {

using MediaTest::FloatImage;
using MediaTest::Rgba;

class GpuFilter : public MediaTest::DrawTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new instance of the registered effect, sharing its prototype's resources.
    template <typename T>
    std::shared_ptr<T> create(const char* name) {
        auto effect = std::dynamic_pointer_cast<T>(registry->createEffect(name));
        EXPECT_TRUE(effect) << name << registrationErrors();
        return effect;
    }
    // Sets a number item (every point), a check item or a select item (the entry's number) by its
    // name.
    static void set(Effect::EffectBase& effect, const std::string& item, double value);
    // The context of an object at frame 0 with the default placement; its facts answer frames,
    // sections and scenes from the objects' own fields.
    Effect::EffectContext context;

    static Effect::ImageHandle upload(const FloatImage& image) { return image.upload(); }
    static FloatImage read(Media::ResourceBuffer& image) { return MediaTest::readImage(image); }

    RegistryTest::RegistryHandle registry;
    // What the registry reported while it was built (an effect whose shaders failed, say).
    std::string registrationErrors() const;

private:
    std::unique_ptr<MediaTest::StyleScope> style_;
    std::shared_ptr<System::MessageBox> previousBox_;
};

// The same with a 64x48 scene, which sizes the frames and the background figure.
class SceneGpuFilter : public GpuFilter {
protected:
    void SetUp() override;
    void TearDown() override;
};

// ---- the CPU side

// Values that half floats hold exactly, different in every channel.
inline Rgba pattern(int x, int y) {
    return {((x * 3 + y * 5) % 16) / 16.0f, ((x + 2 * y) % 8) / 8.0f, (x % 4) / 4.0f, ((x + y) % 4 + 1) / 4.0f};
}
// Alpha only 0 or 1 in an irregular pattern, the colour premultiplied: the hard edges a blurred
// or summed alpha must keep.
inline Rgba hardEdges(int x, int y) {
    const float a = (x * 7 + y * 3) % 5 < 2 ? 1.0f : 0.0f;
    return {0.25f * a, 0.5f * a, 0.75f * a, a};
}
// Premultiplied source-over: the drawn pixel over the target's.
inline Rgba over(const Rgba& target, const Rgba& drawn) {
    const float k = 1 - drawn[3];
    return {drawn[0] + target[0] * k, drawn[1] + target[1] * k, drawn[2] + target[2] * k, drawn[3] + target[3] * k};
}

inline double smoothUnit(double x) { return x * x * (3 - 2 * x); }
inline double saturate(double x) { return std::fmin(1.0, std::fmax(0.0, x)); }
// BT.601 luma of a colour.
inline double luma601(const Rgba& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// The normalised 1-D kernel of two boxes of radii r1 and r2 in a row (their convolution), indexed
// from -(r1 + r2) to r1 + r2.
std::vector<double> tentKernel(int r1, int r2);

// The source filtered with the kernel along x then y (each centred, reads through `at`).
using Reader = std::function<Rgba(int, int)>;
std::function<Rgba(int, int)> convolve(const Reader& at, const std::vector<double>& horizontal,
                                       const std::vector<double>& vertical, int shiftX, int shiftY);

// Bilinear sampling at texture coordinates (pixel units, centres at .5) with zero border, clamped
// or wrapped edges, or mirrored across and a zero border along the columns.
enum class Address { Border, Clamp, Wrap, MirrorAcross };
Rgba bilinear(const FloatImage& image, double x, double y, Address address);
// The footprint rule around (x, y) (texel units) for an output pixel covering (w, h) texels: one
// bilinear sample under 1.05 on both axes, else the average of an evenly spread grid of
// min(floor(|w| / 2 + 1.5), 16) samples per axis centred on the point.
Rgba footprint(const FloatImage& image, double x, double y, double w, double h, Address address);

// Runs the call, which uploads the image it hands to a filter, and fails when more work images
// live afterwards than before, beside the one returned: the filter neither returned nor destroyed
// what it was given, returning or throwing. Shared images made on first use (noise textures) must
// exist before.
::testing::AssertionResult leavesNoImage(const std::function<Effect::ImageHandle()>& call);

// ---- ownership

// Whether the filter hands on or frees the image it is given: after a call only its result is
// alive (none when it returns no image). The filter runs twice; only the second call is counted,
// so what a pass makes once and keeps is not taken for a lost image.
::testing::AssertionResult keepsOnlyItsResult(Effect::EffectBase& filter, Effect::EffectContext& context,
                                              const FloatImage& source);
// Whether the filter fails with the text in its error and leaves no image alive.
::testing::AssertionResult failsAndFreesTheImage(Effect::EffectBase& filter, Effect::EffectContext& context,
                                                 const FloatImage& source, const std::string& error);

} // namespace FilterTest
