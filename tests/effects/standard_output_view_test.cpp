// The placement the standard outputs give their object: the context's placement with the output's
// items added.
#include "effects/standard_outputs.h"
#include "media/audio_buffer.h"
#include "tests/effects/builtin_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using namespace Effect;

// Runs tables of cases through the standard outputs and compares what they make of a context. The
// placement test adjusts an output and its context, predicts the result by applying the case's
// change to a copy of the inherited placement, and compares that field by field with
// getOutputView. The audio test sends a fixed block through outputAudio and checks the mixed
// samples and, for AudioOutput, the gains left in the context. Outputs and contexts are built anew
// for each case, so no setting carries over.
class StandardOutputView : public BuiltinTest::Registry {};

TEST_F(StandardOutputView, TheItemsAddToTheInheritedPlacement) {
    struct Case {
        const char* what;
        std::function<void(VideoOutput&, EffectContext&)> set;
        // Receives a copy of the placement taken after set has run, so what a case writes into
        // context.transform counts as inherited, not as a change.
        std::function<void(ObjectTransformContext&)> expected; // changes from the inherited placement
    };
    const Case cases[] = {
        {"defaults change nothing", [](VideoOutput&, EffectContext&) {}, [](ObjectTransformContext&) {}},
        {"position",
         [](VideoOutput& o, EffectContext&) {
             o.x.setPointValue(10, 0);
             o.y.setPointValue(-20, 0);
             o.z.setPointValue(5, 0);
         },
         [](ObjectTransformContext& p) {
             // Added, not assigned: the inherited x is 1, so 10 gives 11, and an output that
             // overwrote the placement would fail.
             p.x += 10;
             p.y += -20;
             p.z += 5;
         }},
        {"position kept out",
         [](VideoOutput& o, EffectContext& c) {
             o.x.setPointValue(10, 0);
             c.keepPosition = true;
         },
         [](ObjectTransformContext&) {}},
        {"rotation and centre",
         [](VideoOutput& o, EffectContext&) {
             o.rotationX.setPointValue(30, 0);
             o.rotationZ.setPointValue(-45, 0);
             o.centerY.setPointValue(7, 0);
         },
         [](ObjectTransformContext& p) {
             p.rotationX += 30;
             p.rotationZ += -45;
             p.centerY += 7;
         }},
        {"zoom 200 % scales all three", [](VideoOutput& o, EffectContext&) { o.zoom.setPointValue(200, 0); },
         [](ObjectTransformContext& p) {
             // 200 % is a factor of 2 on the inherited zoom: zoomX goes from 1.5 to 3 and zoomY
             // from 0.75 to 1.5.
             p.zoomX *= 2;
             p.zoomY *= 2;
             p.zoomZ *= 2;
         }},
        {"aspect 50 halves x", [](VideoOutput& o, EffectContext&) { o.aspect.setPointValue(50, 0); },
         [](ObjectTransformContext& p) { p.zoomX *= 0.5f; }},
        {"aspect -50 halves y", [](VideoOutput& o, EffectContext&) { o.aspect.setPointValue(-50, 0); },
         [](ObjectTransformContext& p) { p.zoomY *= 0.5f; }},
        {"placement kept out",
         [](VideoOutput& o, EffectContext& c) {
             // keepPlacement holds back zoom, aspect, rotation and centre together; position has
             // its own flag, keepPosition.
             o.zoom.setPointValue(200, 0);
             o.aspect.setPointValue(50, 0);
             o.rotationY.setPointValue(90, 0);
             o.centerX.setPointValue(3, 0);
             c.keepPlacement = true;
         },
         [](ObjectTransformContext&) {}},
        {"transparency 100 gives alpha 0", [](VideoOutput& o, EffectContext&) { o.transparency.setPointValue(100, 0); },
         [](ObjectTransformContext& p) { p.alpha = 0; }},
        {"transparency 50 over an inherited 0.5",
         [](VideoOutput& o, EffectContext& c) {
             // Opacities multiply: transparency 50 leaves 1 - 50 / 100 = 0.5, and 0.5 * 0.5 =
             // 0.25.
             c.transform.alpha = 0.5f;
             o.transparency.setPointValue(50, 0);
         },
         [](ObjectTransformContext& p) { p.alpha = 0.25f; }},
        {"a blend mode replaces the inherited one", [](VideoOutput& o, EffectContext&) { o.blendMode.value = 3; },
         [](ObjectTransformContext& p) { p.blendMode = 3; }},
        {"mode 0 keeps the inherited one", [](VideoOutput&, EffectContext& c) { c.transform.blendMode = 5; },
         [](ObjectTransformContext& p) { p.blendMode = 5; }},
        {"a script key stays within 23", [](VideoOutput& o, EffectContext&) { o.blendMode.value = 40; },
         [](ObjectTransformContext& p) { p.blendMode = 23; }},
        {"zoom 100 % keeps the zoom exactly", [](VideoOutput& o, EffectContext&) { o.zoom.setPointValue(100, 0); },
         [](ObjectTransformContext&) {}},
        {"zoom 0 collapses all three", [](VideoOutput& o, EffectContext&) { o.zoom.setPointValue(0, 0); },
         [](ObjectTransformContext& p) { p.zoomX = p.zoomY = p.zoomZ = 0; }},
        {"aspect 100 collapses x", [](VideoOutput& o, EffectContext&) { o.aspect.setPointValue(100, 0); },
         [](ObjectTransformContext& p) { p.zoomX = 0; }},
        {"aspect -100 collapses y", [](VideoOutput& o, EffectContext&) { o.aspect.setPointValue(-100, 0); },
         [](ObjectTransformContext& p) { p.zoomY = 0; }},
        {"transparency 50 halves", [](VideoOutput& o, EffectContext&) { o.transparency.setPointValue(50, 0); },
         [](ObjectTransformContext& p) { p.alpha = 0.5f; }},
        {"the last blend mode of the list", [](VideoOutput& o, EffectContext&) { o.blendMode.value = 12; },
         [](ObjectTransformContext& p) { p.blendMode = 12; }},
        {"both kept: only alpha and blend apply",
         [](VideoOutput& o, EffectContext& c) {
             // Without the flags x would become 11 and the zooms 0; with both set neither happens,
             // while transparency and blend mode still get through.
             o.x.setPointValue(10, 0);
             o.zoom.setPointValue(0, 0);
             o.transparency.setPointValue(50, 0);
             o.blendMode.value = 12;
             c.keepPosition = true;
             c.keepPlacement = true;
         },
         [](ObjectTransformContext& p) {
             p.alpha = 0.5f;
             p.blendMode = 12;
         }},
    };
    for (const auto& c : cases) {
        VideoOutput output;
        EffectContext context;
        // Unequal values other than 0 and 1 for the zooms: a zoom that was replaced instead of
        // multiplied, or applied to the wrong axis, gives a different number.
        context.transform.x = 1;
        context.transform.zoomX = 1.5f;
        context.transform.zoomY = 0.75f;
        c.set(output, context);
        // Copied after set, to take in the case's context changes, and before getOutputView, so
        // the prediction does not depend on that call.
        ObjectTransformContext expected = context.transform;
        c.expected(expected);
        const ObjectTransformContext view = output.getOutputView(context);
        // Both arrays have to list the 13 fields in the same order, since they are compared by
        // index and the loop takes its length from this one. A failure message gives that index: 6
        // is zoomX, 12 is alpha.
        const float got[] = {view.x,         view.y,       view.z,     view.rotationX, view.rotationY,
                             view.rotationZ, view.zoomX,   view.zoomY, view.zoomZ,     view.centerX,
                             view.centerY,   view.centerZ, view.alpha};
        const float want[] = {expected.x,         expected.y,         expected.z,       expected.rotationX,
                              expected.rotationY, expected.rotationZ, expected.zoomX,   expected.zoomY,
                              expected.zoomZ,     expected.centerX,   expected.centerY, expected.centerZ,
                              expected.alpha};
        for (std::size_t i = 0; i < std::size(got); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << c.what << " field " << i;
        EXPECT_EQ(view.blendMode, expected.blendMode) << c.what;
    }
}

// The audio outputs put their volume (and pan) on the context's gains and mix with them: an object
// block of left 1 and right 0.5 into a mix of left 0.25 and right 0.
TEST_F(StandardOutputView, TheAudioOutputsMixWithTheirGains) {
    struct Case {
        const char* what;
        double volume, pan;
        float left, right; // the gains after the output
    };
    // Volume is a percentage on both channels; pan lowers the opposite side and does not boost the
    // near one. Volume 200 with pan -25 gives left 2 and right 2 * 0.75 = 1.5.
    const Case cases[] = {
        {"defaults", 100, 0, 1, 1},
        {"pan 100 is full right", 100, 100, 0, 1},
        {"pan -100 is full left", 100, -100, 1, 0},
        {"pan 50 halves the left", 100, 50, 0.5f, 1},
        {"volume 1000", 1000, 0, 10, 10},
        {"volume 0 silences", 0, 0, 0, 0},
        {"volume and pan multiply", 200, -25, 2, 1.5f},
    };
    const auto mixWith = [](EffectBase& output, AudioEffectContext& context) {
        Media::AudioBuffer audio, mix;
        audio.resize(11, 2);
        mix.resize(11, 2);
        for (int i = 0; i < 11; ++i) {
            audio.getChannelBuffer(0)[i] = 1;
            audio.getChannelBuffer(1)[i] = 0.5f;
            mix.getChannelBuffer(0)[i] = 0.25f;
            mix.getChannelBuffer(1)[i] = 0;
        }
        output.outputAudio(context, mix, audio);
        // Reads the last of the 11 samples, so a mix that stops short of the block's end shows up.
        // The pair holds copies, which outlive the local buffers.
        return std::pair{mix.getChannelBuffer(0)[10], mix.getChannelBuffer(1)[10]};
    };
    for (const auto& c : cases) {
        AudioOutput output;
        output.volume.setPointValue(c.volume, 0);
        output.pan.setPointValue(c.pan, 0);
        AudioEffectContext context;
        // Shows that the output multiplies into the gains it finds. With volume 200 and pan -25
        // the left gain becomes 0.5 * 2 = 1 and the mix 0.25 + 1 * 1 = 1.25; the right mix is 0.5
        // * 1.5 = 0.75.
        context.leftGain = 0.5f; // from an audio filter before the output
        const auto [left, right] = mixWith(output, context);
        EXPECT_FLOAT_EQ(context.leftGain, 0.5f * c.left) << c.what;
        EXPECT_FLOAT_EQ(context.rightGain, c.right) << c.what;
        EXPECT_FLOAT_EQ(left, 0.25f + 0.5f * c.left) << c.what;
        EXPECT_FLOAT_EQ(right, 0.5f * c.right) << c.what;

        // The playback output has the volume only.
        MovieOutput movie;
        movie.volume.setPointValue(c.volume, 0);
        // A fresh context, as the first one already holds the audio output's gains, which would be
        // multiplied in again.
        AudioEffectContext movieContext;
        const auto [movieLeft, movieRight] = mixWith(movie, movieContext);
        const float v = static_cast<float>(c.volume * 0.01);
        // The case's pan plays no part here: both channels take the same factor, so volume 200
        // gives 2.25 and 1. Volume 0 leaves the 0.25 already in the mix, because the output adds
        // to it.
        EXPECT_FLOAT_EQ(movieLeft, 0.25f + v) << c.what;
        EXPECT_FLOAT_EQ(movieRight, 0.5f * v) << c.what;
    }
}

} // namespace
