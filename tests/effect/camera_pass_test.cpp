// The camera control's two passes over a frame whose helper images hold one opaque surface and
// one translucent layer pixel, against CPU references; and the light block they read.
#include "effect/effect_base.h"
#include "effect/output_shader_effect.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "tests/effect/fake_placement.h"
#include "tests/effect/gpu_support.h"
#include "tests/effect/stub_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace Effect;
using EffectTest::Rgba;

// Adds nothing to its bases; the fixture needs one concrete object on which to call both passes.
class CameraOutput : public EffectBase, public OutputShaderEffect {};

// Kind 1 is the kind that litColour sums. The three colour channels differ, so a pass that swapped
// channels would miss its reference. The direction must have unit length, because litColour uses
// it as it stands.
Media::LightRecord parallel(float factor, std::array<float, 3> direction = {0, 0, -1}) {
    return {1, direction, {0.5f, 0.25f, 1.0f}, factor};
}

// Kind 0 with factor 0: its colour goes into the block's ambient sum, while the zero factor wipes
// out the default grey.
Media::LightRecord ambient(float red, float green, float blue) { return {0, {0, 0, 0}, {red, green, blue}, 0}; }

// The expected ambient is the product of the factors, starting from 1, plus the sum of the ambient
// colours. With parallel(0.5) and ambient(0.1, 0.2, 0.3) the product is 0.5 * 0 = 0, so 0.1, 0.2,
// 0.3 remain. In the nine-light case a ninth light that counted would change both the product and
// the sum.
TEST(LightBlock, TheFirstEightLightsAndTheAmbientTheyLeave) {
    struct Case {
        const char* what;
        std::vector<Media::LightRecord> lights;
        int lightNum;
        std::array<float, 3> ambient;
    };
    const Case cases[] = {
        {"no light", {}, 0, {1, 1, 1}},
        {"one parallel light of factor 0.5 leaves a grey of 0.5", {parallel(0.5f)}, 1, {0.5f, 0.5f, 0.5f}},
        {"a bright parallel light leaves none", {parallel(0)}, 1, {0, 0, 0}},
        // An ambient light's factor 0 takes the default away: only the ambient colours remain.
        {"an ambient light", {parallel(0.5f), ambient(0.1f, 0.2f, 0.3f)}, 2, {0.1f, 0.2f, 0.3f}},
        {"two ambient lights add", {ambient(0.1f, 0.2f, 0.3f), ambient(0.1f, 0.1f, 0.1f)}, 2, {0.2f, 0.3f, 0.4f}},
        {"factors multiply", {parallel(0.5f), parallel(0.5f)}, 2, {0.25f, 0.25f, 0.25f}},
        // Only the first eight reach the pass, and only their factors.
        {"nine lights",
         {parallel(1), parallel(1), parallel(1), parallel(1), parallel(1), parallel(1), parallel(1), parallel(1),
          ambient(0.5f, 0.5f, 0.5f)},
         8,
         {1, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto block = OutputShaderEffect::makeLightConstant(c.lights);
        EXPECT_EQ(block.lightNum, c.lightNum) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(block.ambient[i], c.ambient[i]) << c.what << " channel " << i;
        for (std::size_t i = 0; i < 8; ++i) {
            // Slots from lightNum upwards must equal a default record. The condition also keeps
            // the index inside c.lights, which may be shorter than eight.
            const auto expected = i < static_cast<std::size_t>(c.lightNum) ? c.lights[i] : Media::LightRecord{};
            EXPECT_EQ(block.source[i].kind, expected.kind) << c.what;
            EXPECT_EQ(block.source[i].factor, expected.factor) << c.what;
        }
    }
}

// The lighting pass's formula for one pixel: the ambient colour plus each parallel light.
Rgba litColour(const std::array<float, 3>& normal, float gloss, const std::array<float, 3>& view,
               const Shader::LightConstant& block) {
    // A zero vector comes back unchanged instead of being divided by zero; V + L is zero when the
    // light direction is exactly opposite to the view.
    auto normalize = [](std::array<float, 3> v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return length > 0 ? std::array<float, 3>{v[0] / length, v[1] / length, v[2] / length} : v;
    };
    auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const auto N = normalize(normal), V = normalize(view);
    // Gloss turns into a squared roughness: gloss 0.5 gives a = 0.25 and a2 = 0.0625, gloss 1
    // gives 0.
    const float a = (1 - gloss) * (1 - gloss), a2 = a * a;
    const float NdotV = std::clamp(dot(N, V), 0.0f, 1.0f);
    // The view's share of the visibility term depends on no light, so it is worked out once before
    // the loop.
    const float gV = std::sqrt(NdotV * NdotV * (1 - a2) + a2);
    Rgba sum{block.ambient[0], block.ambient[1], block.ambient[2], 0};
    for (int i = 0; i < block.lightNum; ++i) {
        const auto& light = block.source[static_cast<std::size_t>(i)];
        // Ambient records are already summed in block.ambient, so only parallel lights add a term
        // here.
        if (light.kind != 1) continue;
        const auto& L = light.direction;
        const auto H = normalize({V[0] + L[0], V[1] + L[1], V[2] + L[2]});
        // Schlick's approximation of the Fresnel term: 0.04 when the half vector lines up with the
        // light, rising to 1 at a right angle.
        const float F = 0.04f + 0.96f * std::pow(1 - std::clamp(dot(H, L), 0.0f, 1.0f), 5.0f);
        const float NdotL = std::clamp(dot(N, L), 0.0f, 1.0f), NdotH = std::clamp(dot(N, H), 0.0f, 1.0f);
        const float q = NdotH * NdotH * (a2 - 1) + 1;
        // q reaches 0 when a2 is 0 and NdotH is 1, and the guard then avoids 0 / 0. With NdotH = 1
        // and a2 = 0.0625, q is 0.0625 and D is 16.
        const float D = q > 0 ? a2 / (q * q) : 0;
        // The small constant keeps the divisor above zero when NdotV and NdotL are both 0. With
        // both at 1 the result is about 0.5 / 2 = 0.25.
        const float Vis = 0.5f / (NdotV * std::sqrt(NdotL * NdotL * (1 - a2) + a2) + NdotL * gV + 0.00001f);
        // Specular plus the diffuse remainder, scaled by the angle of incidence. Head on at gloss
        // 0.5 this is about 16 * 0.25 * 0.04 + 0.96 = 1.12.
        const float k = (D * Vis * F + (1 - F)) * NdotL;
        for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += light.colour[static_cast<std::size_t>(c)] * k;
        // The fourth channel gathers the light weighted by factor; the tests compare only the
        // three colour channels of this result.
        sum[3] += light.factor * k;
    }
    return sum;
}

// A two-pixel frame in which the opaque surface and the translucent layer never share a pixel, so
// a pass that mixes up the two sets of helper images changes a pixel that should have stayed as it
// was.
class CameraPasses : public ::testing::Test {
protected:
    void SetUp() override {
        output = std::make_unique<CameraOutput>();
        // Pixel 0: an opaque surface at depth 2, no layer in front. Pixel 1: nothing opaque, a
        // translucent layer at depth 3.
        frame.createTexture2D(2, 1);
        EffectTest::writePixel(frame, 0, 0, surface);
        EffectTest::writePixel(frame, 1, 0, backdrop);
        EffectTest::writePixel(frame.getDepthBuffer(), 0, 0, {2, 0, 0, 0});
        EffectTest::writePixel(frame.getDepthBuffer2(), 1, 0, {3, 0, 0, 0});
        const float clear[4] = {0, 0, 0, 0};
        // The whole buffer is cleared before the layer goes into pixel 1, because both tests rely
        // on pixel 0 having no layer colour and no alpha.
        frame.getTempBuffer().clear(clear);
        EffectTest::writePixel(frame.getTempBuffer(), 1, 0, layer);
        // The first three values are the normal and the fourth is the gloss; the lighting test
        // passes the same numbers to litColour, so the two places must change together.
        EffectTest::writePixel(frame.getFloatBuffer(), 0, 0, {0, 0, -1, 0.7f});
        EffectTest::writePixel(frame.getFloatBuffer2(), 1, 0, {0, 0, -1, 0.5f});
    }

    PlacementTest::FakePlacement placement;
    // Members are initialised in declaration order, so drawResources() has run before frame is
    // constructed.
    Media::DrawResources& resources = EffectTest::drawResources();
    std::unique_ptr<CameraOutput> output;
    Media::RenderBuffer frame;
    const Rgba surface{0.8f, 0.6f, 0.4f, 1};
    const Rgba backdrop{0.2f, 0.2f, 0.2f, 1};
    // The colour is already multiplied by its alpha, so blending adds it unscaled: red over the
    // backdrop is 0.25 + 0.2 * (1 - 0.5) = 0.35.
    const Rgba layer{0.25f, 0, 0, 0.5f};
};

TEST_F(CameraPasses, TheResolveLaysTheTranslucentLayerOverTheFrame) {
    output->setCameraRenderState(frame);
    const auto result = EffectTest::readPixels(frame);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(result.at(0, 0)[c], surface[c], 1.0f / 255) << c;
        // The layer over the backdrop.
        EXPECT_NEAR(result.at(1, 0)[c], layer[c] + backdrop[c] * (1 - layer[3]), 1.0f / 255) << c;
    }
}

// The pass changes the frame and its temporary buffer in place, so both are read back and compared
// with litColour. The factors multiply to 0.5 * 0 * 0.25 = 0, which leaves an ambient of 0.1 per
// channel. The slanted direction has unit length, since 0.36 + 0.64 = 1.
TEST_F(CameraPasses, TheLightingPassLightsTheSurfaceAndTheLayer) {
    frame.lights = {parallel(0.5f, {0.6f, 0, -0.8f}), ambient(0.1f, 0.1f, 0.1f), parallel(0.25f)};
    // Every corner looks straight into the scene.
    const std::array<Vector3, 4> rays{Vector3{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    output->setCameraConstants(frame, rays);
    const auto block = OutputShaderEffect::makeLightConstant(frame.lights);
    const Rgba light0 = litColour({0, 0, -1}, 0.7f, {0, 0, -1}, block);
    const Rgba light1 = litColour({0, 0, -1}, 0.5f, {0, 0, -1}, block);
    // The light multiplies the colour; the alpha stays.
    const auto lit = EffectTest::readPixels(frame);
    const auto litLayer = EffectTest::readPixels(frame.getTempBuffer());
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(lit.at(0, 0)[c], surface[c] * light0[c], 1.0f / 255) << c;
        // Without a surface not even the ambient light may darken the backdrop.
        EXPECT_NEAR(lit.at(1, 0)[c], backdrop[c], 1.0f / 255) << c; // no surface there
        EXPECT_NEAR(litLayer.at(1, 0)[c], layer[c] * light1[c], 1.0f / 255) << c;
        EXPECT_NEAR(litLayer.at(0, 0)[c], 0, 1.0f / 255) << c;
    }
    EXPECT_NEAR(lit.at(0, 0)[3], 1, 1.0f / 255);
    EXPECT_NEAR(litLayer.at(1, 0)[3], layer[3], 1.0f / 255);
}

} // namespace
