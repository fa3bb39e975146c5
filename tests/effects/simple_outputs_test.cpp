// "基本出力" in a frame: whole-pixel placement in the plain case, the placement matrices otherwise,
// and never a camera or a group. "パーティクル出力": where its particles are and which ones exist.
#include "effects/object_controls.h"
#include "effects/simple_outputs.h"
#include "media/render_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/control_state.h"
#include "render/object_list.h"
#include "render/placement.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/movement_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;
using FilterTest::Rgba;
using MediaTest::matches;

// The render engine's placement, as the program installs it.
const PlacementServices renderPlacements = Render::placementServices();

// A camera whose view would fold every object onto one point.
class FlatCamera : public EffectBase, public Render::CameraControlState {
public:
    // The zero matrix takes away every coordinate, so an output that used this camera would miss
    // the expected rectangle altogether.
    FlatCamera() {
        name = "カメラ制御";
        role = EffectRole::Control;
        viewProjection = Render::Matrix{};
    }
};

// A frame of the size, the render engine's placement and an object at frames `start` to `end`
// holding the output effect, current in the context.
template <typename Output>
class OutputFrame : public FilterTest::GpuFilter {
protected:
    // Call after GpuFilter::SetUp, because it creates a texture. The frame's content is left
    // undefined for the derived class to clear, and the time stays unset until at() is called.
    void prepare(const char* name, int width, int height, int start, int end) {
        // The placement is handed over through the context, as a pointer to the constant above, so
        // there is no global hook to undo in TearDown.
        context.facts.placement = &renderPlacements;
        frame = std::make_unique<Media::RenderBuffer>();
        frame->createTexture2D(width, height);
        output = create<Output>(name);
        object = std::make_shared<Edit::Object>();
        object->effects = {output};
        object->start = start;
        object->end = end;
        context.setObject(object);
        context.transform.target = frame.get();
    }
    // Looks the section up again for each frame; item values depend on it as well as on the frame
    // and the time.
    void at(int frameNumber) {
        context.frame = frameNumber;
        context.time = frameNumber;
        context.facts.sectionAt(context.section, *object, frameNumber, frameNumber);
    }
    // Clearing the context first drops its pointers to the frame, the object and anything else a
    // derived fixture put there, while those still exist.
    void TearDown() override {
        context = {};
        output.reset();
        object.reset();
        frame.reset();
        GpuFilter::TearDown();
    }

    std::unique_ptr<Media::RenderBuffer> frame;
    std::shared_ptr<Output> output;
    std::shared_ptr<Edit::Object> object;
};

constexpr int frameWidth = 64, frameHeight = 48;

class SimpleOutputDraw : public OutputFrame<SimpleOutput> {
protected:
    void SetUp() override {
        GpuFilter::SetUp();
        prepare("基本出力", frameWidth, frameHeight, 0, 10);
        frame->clear(background.data());
    }
    // The frame after the output drew a width x height image of the colour.
    FilterTest::FloatImage draw(int width, int height) {
        // The image is a flat colour, so what is read back depends on placement and blending
        // alone. Earlier drawing stays in the frame unless the test clears it.
        auto image = std::make_unique<Media::ResourceBuffer>(width, height);
        image->clear(colour.data());
        output->outputVideo(context, *frame, *image);
        return read(*frame->createResourceBuffer(true));
    }
    // The colour inside the rectangle (inclusive), the background elsewhere.
    std::function<Rgba(int, int)> rectangle(int left, int top, int right, int bottom) const {
        // Both ends count as inside: a width of 8 from left means right = left + 7.
        return [=, this](int x, int y) {
            return x >= left && x <= right && y >= top && y <= bottom ? colour : background;
        };
    }

    const Rgba background{0.25f, 0.5f, 0.75f, 1};
    const Rgba colour{1, 0.5f, 0, 1};
};

TEST_F(SimpleOutputDraw, ThePlainCaseMovesByWholePixels) {
    // "X" runs from 0 to 21 over frames 0 to 10: 4.2 at frame 2, 10.5 at frame 5.
    output->x.setMovement(linearSpeedMovement);
    // Makes room for a start and an end value; setPointValue below then fills points 0 and 1.
    output->x.resizeValues(2);
    output->x.setPointValue(0, 0);
    output->x.setPointValue(21, 1);
    struct Case {
        int frame;
        int left;
    };
    // An 8 x 6 image centred on the 64 x 48 frame covers x 28..35 and y 21..26.
    for (const Case& c : {Case{2, 32}, Case{5, 39}, Case{10, 49}}) {
        // Without clearing, the rectangle of the previous frame number would still be visible
        // beside the new one.
        frame->clear(background.data());
        context.transform = {};
        context.transform.target = frame.get();
        at(c.frame);
        // The rectangle starts at 28 plus the moved distance in whole pixels: 4.2 puts it at 32,
        // the half in 10.5 goes up to 39, and 21 gives 49.
        EXPECT_TRUE(matches(draw(8, 6), rectangle(c.left, 21, c.left + 7, 26))) << "frame " << c.frame;
    }
}

TEST_F(SimpleOutputDraw, TransparencyAndAFixedPositionInThePlainCase) {
    set(*output, "X", 10);
    set(*output, "透明度", 50);
    // Takes the X of 10 out of play; the expected rectangle below is the centred one and not one
    // starting at 38.
    context.keepPosition = true;
    const auto half = [&](int x, int y) {
        const Rgba under = background;
        return x >= 28 && x <= 35 && y >= 21 && y <= 26
                   ? Rgba{colour[0] * 0.5f + under[0] * 0.5f, colour[1] * 0.5f + under[1] * 0.5f,
                          colour[2] * 0.5f + under[2] * 0.5f, 1}
                   : under;
    };
    EXPECT_TRUE(matches(draw(8, 6), half, 4e-3f));
}

TEST_F(SimpleOutputDraw, AZoomedImageIsDrawnAsIfNoCameraOrGroupGovernedIt) {
    auto groupObject = std::make_shared<Edit::Object>();
    auto group = std::make_shared<GroupControl>();
    group->x.setPointValue(100, 0);
    group->rotationZ.setPointValue(30, 0);
    groupObject->effects = {group};
    EffectContext groupContext;
    groupContext.transform.target = frame.get();
    // Gives the group its state for the cases below. The shift of 100 pixels is wider than the
    // frame, so obeying it even once would be noticed.
    group->controlVideo(groupContext);
    auto cameraObject = std::make_shared<Edit::Object>();
    cameraObject->effects = {std::make_shared<FlatCamera>()};

    struct Case {
        const char* what;
        bool group, camera;
    };
    for (const Case& c : {Case{"alone", false, false}, Case{"in a group", true, false},
                          Case{"under a camera", false, true}, Case{"both", true, true}}) {
        frame->clear(background.data());
        context.transform = {};
        context.transform.target = frame.get();
        // One shared transform serves all four cases, so the controls are put in after the reset,
        // and the flags decide which of them are present.
        if (c.group) context.transform.groupControl = groupObject;
        if (c.camera) context.transform.cameraControl = cameraObject;
        set(*output, "X", 4);
        set(*output, "拡大率", 200);
        // 16 x 12 centred on (32 + 4, 24): x 28..43, y 18..29; the rim pixels are sampled across
        // the image's edge and left out.
        const auto result = draw(8, 6);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                // Covers the area one pixel in from the edge; together with outside it leaves the
                // rim itself unjudged, since sampling mixes colours there.
                const bool inside = x > 28 && x < 43 && y > 18 && y < 29;
                const bool outside = x < 28 || x > 43 || y < 18 || y > 29;
                if (!inside && !outside) continue;
                const Rgba expected = inside ? colour : background;
                for (int i = 0; i < 4; ++i)
                    ASSERT_NEAR(result.at(x, y)[i], expected[i], 4e-3) << c.what << " at " << x << "," << y;
            }
        // The output has to clear both pointers in the caller's context, which is what keeps later
        // steps from applying them.
        EXPECT_FALSE(context.transform.groupControl || context.transform.cameraControl) << c.what;
    }
}

TEST_F(SimpleOutputDraw, TheViewKeepsWhatTheContextFixes) {
    set(*output, "X", 3);
    set(*output, "Y", -3);
    set(*output, "拡大率", 50);
    set(*output, "透明度", 25);
    output->blendMode.value = 30;
    context.transform.x = 1.25f;
    ObjectTransformContext view = output->getOutputView(context);
    // Offsets add up, 1.25 from the context plus 3 from the item, while the context's y of 0 gives
    // way to -3.
    EXPECT_EQ(view.x, 4.25f);
    EXPECT_EQ(view.y, -3);
    EXPECT_FLOAT_EQ(view.zoomX, 0.5f);
    EXPECT_FLOAT_EQ(view.zoomZ, 0.5f);
    EXPECT_FLOAT_EQ(view.alpha, 0.75f);
    EXPECT_EQ(view.blendMode, 23);

    // The same items are still set, so any of them getting through would show as 4.25, -3 or 0.5.
    context.keepPosition = true;
    context.keepPlacement = true;
    view = output->getOutputView(context);
    EXPECT_EQ(view.x, 1.25f);
    EXPECT_EQ(view.y, 0);
    EXPECT_FLOAT_EQ(view.zoomX, 1);
}

} // namespace

namespace {

class ParticleDraw : public OutputFrame<ParticleOutput> {
protected:
    // The object starts at frame 10, so frame 25 has an age of 15 frames. A spread of 0 makes the
    // particles fly in one straight line, and Y = -100 leaves room below the emitter.
    void SetUp() override {
        GpuFilter::SetUp();
        prepare("パーティクル出力", frameWidth, frameHeight, 10, 200);
        set(*output, "拡散角度", 0);
        set(*output, "Y", -100);
        // The context keeps a plain pointer to the fixture's scene, from which frames are
        // converted to seconds; TearDown clears the context before the scene is destroyed.
        context.scene = &scene;
        at(25); // 15 frames after the start: 0.5 s at 30 frames per second
    }
    // Draws a 2 x 2 white image as particles; returns the centre of each particle's quad.
    std::vector<std::array<float, 3>> emit() {
        // Transparent black lets the tests read from the alpha channel alone whether something was
        // drawn at a pixel.
        frame->clear(black.data());
        context.transform = {};
        context.transform.target = frame.get();
        // Dropped before drawing, so that a list found afterwards comes from this call and not
        // from an earlier one.
        context.vertexList.reset();
        auto image = std::make_unique<Media::ResourceBuffer>(2, 2);
        const Rgba white{1, 1, 1, 1};
        image->clear(white.data());
        output->outputVideo(context, *frame, *image);
        std::vector<std::array<float, 3>> centres;
        const auto list = std::dynamic_pointer_cast<Media::VertexListQuadPosUv>(context.vertexList);
        // No list, or one of another vertex type, counts as no particles; the tests without output
        // rely on the empty result.
        if (!list) return centres;
        const auto& vertices = list->vertices;
        // Four vertices in a row make one quad. The condition q + 3 < size avoids reading past the
        // end and, unlike size - 4, cannot wrap around when the list is empty.
        for (std::size_t q = 0; q + 3 < vertices.size(); q += 4) {
            std::array<float, 3> sum{};
            for (std::size_t k = q; k < q + 4; ++k) {
                // A quarter of each corner adds up to the average of the four, which is the quad's
                // centre.
                sum[0] += vertices[k].x / 4;
                sum[1] += vertices[k].y / 4;
                sum[2] += vertices[k].z / 4;
            }
            centres.push_back(sum);
        }
        return centres;
    }

    // Hides the constants of the same names at namespace scope. The greater height is needed
    // because the particles reach from y -100 to 100, which is rows 28 to 228.
    static constexpr int frameWidth = 64, frameHeight = 256;
    Edit::Scene scene{0, 0}; // 30 frames per second
    const Rgba black{0, 0, 0, 0};
};

TEST_F(ParticleDraw, ElevenParticlesTwentyPixelsApartStraightDown) {
    const auto centres = emit();
    // Particles 0.05 s apart over 0.5 s make ten intervals and so eleven particles, counting the
    // one of age 0.
    ASSERT_EQ(centres.size(), 11u);
    // Newest first: the emitter's point, then 400 px/s x 0.05 s further down each.
    for (std::size_t i = 0; i < centres.size(); ++i) {
        EXPECT_NEAR(centres[i][0], 0, 1e-3) << i;
        // The oldest particle, i = 10, lies at -100 + 200 = 100.
        EXPECT_NEAR(centres[i][1], -100 + 20.0 * static_cast<double>(i), 1e-3) << i;
    }
    // In the frame: a 2 x 2 dot at each, centred on (32, 128 - 100 + 20 i).
    const auto result = read(*frame->createResourceBuffer(true));
    for (int i = 0; i < 11; ++i) {
        // The first row of the dot: for i = 0 the centre is at 28, so the dot fills rows 27 and 28
        // and, across, columns 31 and 32.
        const int top = 128 - 100 + 20 * i - 1;
        for (int y = top; y < top + 2; ++y)
            for (int x = 31; x < 33; ++x) EXPECT_NEAR(result.at(x, y)[3], 1, 2e-3) << i;
        // Four rows below the dot and well before the next one, which starts 20 rows further down;
        // the gap has to be empty.
        EXPECT_NEAR(result.at(32, top + 5)[3], 0, 2e-3) << i;
    }
}

TEST_F(ParticleDraw, LifetimeRateAndFadingDecideWhichParticlesExist) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> items;
        std::size_t count;
    };
    // Limits are inclusive for age: at 0.1 s a particle still lives. In the last two cases just
    // the oldest disappears: 50 + 100 x 0.5 reaches full transparency, and -200 x 0.5 takes away
    // 100 points of size.
    const Case cases[] = {
        {"lifetime 0.1 keeps ages 0, 0.05 and 0.1", {{"生存時間", 0.1}}, 3},
        {"lifetime 0 keeps all", {{"生存時間", 0}}, 11},
        {"no rate, no particles", {{"出力頻度", 0}}, 0},
        {"fully transparent at 0.5 s", {{"透過率", 50}, {"透過速度", 100}}, 10},
        {"no size at 0.5 s", {{"拡大速度", -200}}, 10},
    };
    for (const auto& c : cases) {
        // A new output for each case, so that values set by one case do not carry over into the
        // next.
        auto fresh = create<ParticleOutput>("パーティクル出力");
        set(*fresh, "拡散角度", 0);
        for (const auto& [item, value] : c.items) set(*fresh, item, value);
        // The new output has to replace the old one in the object as well as in the fixture, or
        // the object would still list an effect that is not the one drawn.
        object->effects = {fresh};
        output = fresh;
        EXPECT_EQ(emit().size(), c.count) << c.what;
    }
    // Without a rate nothing is drawn at all, not even the object's own image.
    set(*output, "出力頻度", 0);
    EXPECT_TRUE(emit().empty());
    const auto result = read(*frame->createResourceBuffer(true));
    // The outputs made in the loop did not get the Y of -100 from the set-up, so the middle of the
    // frame is the place to look for an own image.
    EXPECT_NEAR(result.at(frameWidth / 2, frameHeight / 2)[3], 0, 1e-6);
    // The anchors count as dealt with even when the output returns without drawing.
    EXPECT_TRUE(context.anchorsDone);
}

TEST_F(ParticleDraw, ThePatternDependsOnlyOnTheParticleTheLayerAndTheStart) {
    set(*output, "拡散角度", 360);
    // With a spread of 360 degrees the directions vary, so equal centres mean that the same
    // pattern was made again. The comparison is exact, without a tolerance.
    const auto first = emit();
    EXPECT_EQ(emit(), first);
    context.layer = 3;
    EXPECT_NE(emit(), first);
    // Back to the first layer, so that the start is the one thing left that can change the
    // pattern.
    context.layer = 0;
    object->start = 11;
    object->end = 201;
    // The start moved from 10 to 11, so frame 26 keeps the age of 15 frames. The number of
    // particles is therefore the same and just their pattern differs.
    at(26);
    const auto moved = emit();
    ASSERT_EQ(moved.size(), first.size());
    EXPECT_NE(moved, first);
    // The first number is moved up 16 bits and combined with the second by exclusive or: 2 and 5
    // give 131072 ^ 5 = 131077.
    EXPECT_EQ(ParticleOutput::particleKey(2, 5), (2 << 16) ^ 5);
    EXPECT_EQ(ParticleOutput::particleKey(0, -7), -7);
    // The key is formed in 32 signed bits and then widened: 0x8000 moved up 16 bits reaches the
    // sign bit, so the result is -2147483647 and not a large positive number.
    EXPECT_EQ(ParticleOutput::particleKey(0x8000, 1), static_cast<std::int64_t>(std::int32_t(0x80000001u)));
}

TEST_F(ParticleDraw, TheViewMovesToTheEmitterAndMarksTranslucentParticles) {
    set(*output, "X", 7);
    ObjectTransformContext view = output->getOutputView(context);
    // The view is placed at the emitter, (7, -100), not at any single particle.
    EXPECT_EQ(view.x, 7);
    EXPECT_EQ(view.y, -100);
    EXPECT_EQ(view.alpha, 1);
    set(*output, "透過率", 10);
    view = output->getOutputView(context);
    // The mark is a value just below 1, not the 0.9 that a transparency of 10 would give; it tells
    // that the object is not opaque without fading the view itself.
    EXPECT_FLOAT_EQ(view.alpha, 0.999999f);
    EXPECT_EQ(view.zoomX, 1);
}

} // namespace
