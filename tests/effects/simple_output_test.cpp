// "基本出力" in a frame: whole-pixel placement in the plain case, the placement matrices otherwise,
// and never a camera or a group.
#include "effects/object_controls.h"
#include "effects/simple_outputs.h"
#include "media/render_buffer.h"
#include "model/object.h"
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
const PlacementServices renderPlacements = [] {
    // Filled once by a lambda that is called on the spot. The object lives at namespace scope
    // because the fixture installs its address, which has to stay valid during every test.
    PlacementServices services;
    services.getObjectTransformContext = Render::getObjectTransformContext;
    services.getObjectLocalMatrix = Render::getObjectLocalMatrix;
    services.getObjectWorldMatrix = Render::getObjectWorldMatrix;
    services.getScreenMatrix = Render::getScreenMatrix;
    services.getViewProjectionMatrix = Render::getViewProjectionMatrix;
    services.getCameraGroupMatrix = Render::getCameraGroupMatrix;
    // Starts from default facts and fills in just what is found: without a camera state the
    // direction keeps its default, and without a group state the group fields do.
    services.getControlFacts = [](const ObjectTransformContext& placement) {
        ControlFacts facts;
        if (const auto* camera = Render::findCameraControlState(placement.cameraControl.get()))
            facts.cameraDirection = Vector3{camera->direction[0], camera->direction[1], camera->direction[2]};
        if (const auto* group = Render::findGroupControlState(placement.groupControl.get())) {
            facts.group = true;
            facts.groupTranslationOnly = group->translationOnly;
            // The product of the group's world and view matrices, in that order; matrix products
            // do not commute.
            facts.groupScreenMatrix = Render::multiply(group->world, group->view);
        }
        return facts;
    };
    return services;
}();

// A camera whose view would fold every object onto one point.
class FlatCamera : public EffectBase, public Render::CameraControlState {
public:
    // An all-zero matrix sends every point to the zero vector, so an image drawn through this
    // camera could not appear where the tests look for it.
    FlatCamera() {
        name = "カメラ制御";
        role = EffectRole::Control;
        viewProjection = {};
    }
};

constexpr int frameWidth = 64, frameHeight = 48;

class SimpleOutputDraw : public FilterTest::GpuFilter {
protected:
    // The base set-up comes first because the frame's texture needs the graphics device. The
    // lookups are installed before the context receives the object, so that they are there for
    // whatever asks for its frames or section.
    void SetUp() override {
        GpuFilter::SetUp();
        setPlacementServices(&renderPlacements);
        frame = std::make_unique<Media::RenderBuffer>();
        frame->createTexture2D(frameWidth, frameHeight);
        frame->clear(background.data());
        output = create<SimpleOutput>("基本出力");
        object = std::make_shared<Edit::Object>();
        object->effects = {output};
        setObjectFramesLookup(&MovementTest::framesOf);
        setSectionLookup(&MovementTest::sectionOf);
        object->start = 0;
        object->end = 10;
        context.setObject(object);
        context.transform.target = frame.get();
    }
    // Frame, time and section are set together, since a moving item takes its value from all of
    // them; changing the frame alone would leave the old section in place.
    void at(int frameNumber) {
        context.frame = frameNumber;
        context.time = frameNumber;
        findSection(context.section, *object, frameNumber, frameNumber);
    }
    // The context lets go of the target and the object before those are destroyed. GPU objects are
    // released and the global hooks cleared before the base class takes its own part down.
    void TearDown() override {
        context = {};
        output.reset();
        object.reset();
        frame.reset();
        setSectionLookup(nullptr);
        setObjectFramesLookup(nullptr);
        setPlacementServices(nullptr);
        GpuFilter::TearDown();
    }
    // The frame after the output drew a width x height image of the colour.
    FilterTest::FloatImage draw(int width, int height) {
        // The frame is not cleared here, so a test that draws more than once clears it before each
        // round.
        auto image = std::make_unique<Media::ResourceBuffer>(width, height);
        image->clear(colour.data());
        output->outputVideo(context, *frame, *image);
        return read(*frame->createResourceBuffer(true));
    }
    // The colour inside the rectangle (inclusive), the background elsewhere.
    std::function<Rgba(int, int)> rectangle(int left, int top, int right, int bottom) const {
        // Captures the edges by value, so the function stays usable after return; the colours are
        // read through this, which ties it to the fixture's lifetime.
        return [=, this](int x, int y) {
            return x >= left && x <= right && y >= top && y <= bottom ? colour : background;
        };
    }

    std::unique_ptr<Media::RenderBuffer> frame;
    std::shared_ptr<SimpleOutput> output;
    std::shared_ptr<Edit::Object> object;
    const Rgba background{0.25f, 0.5f, 0.75f, 1};
    const Rgba colour{1, 0.5f, 0, 1};
};

TEST_F(SimpleOutputDraw, ThePlainCaseMovesByWholePixels) {
    // "X" runs from 0 to 21 over frames 0 to 10: 4.2 at frame 2, 10.5 at frame 5.
    output->x.setMovement(linearSpeedMovement);
    // Two values, for the start and the end of the section, have to exist before point 1 can be
    // set.
    output->x.resizeValues(2);
    output->x.setPointValue(0, 0);
    output->x.setPointValue(21, 1);
    struct Case {
        int frame;
        int left;
    };
    // An 8 x 6 image centred on the 64 x 48 frame covers x 28..35 and y 21..26.
    for (const Case& c : {Case{2, 32}, Case{5, 39}, Case{10, 49}}) {
        // The left edge is 28 plus the offset, rounded to a whole pixel: 28 + 4.2 gives 32, 28 +
        // 10.5 gives 39 and 28 + 21 gives 49.
        frame->clear(background.data());
        // Drawing can change the transform, so each round starts from a fresh one, which then
        // needs its target again.
        context.transform = {};
        context.transform.target = frame.get();
        at(c.frame);
        EXPECT_TRUE(matches(draw(8, 6), rectangle(c.left, 21, c.left + 7, 26))) << "frame " << c.frame;
    }
}

TEST_F(SimpleOutputDraw, TransparencyAndAFixedPositionInThePlainCase) {
    set(*output, "X", 10);
    set(*output, "透明度", 50);
    // X is set to 10, but with the position fixed the image has to stay centred, at x 28 to 35.
    context.keepPosition = true;
    // Half image and half background: red, for example, is 1 x 0.5 + 0.25 x 0.5 = 0.625. Alpha
    // stays 1 because the background is opaque.
    const auto half = [&](int x, int y) {
        const Rgba under = background;
        return x >= 28 && x <= 35 && y >= 21 && y <= 26
                   ? Rgba{colour[0] * 0.5f + under[0] * 0.5f, colour[1] * 0.5f + under[1] * 0.5f,
                          colour[2] * 0.5f + under[2] * 0.5f, 1}
                   : under;
    };
    // The tolerance is slightly more than one step of an 8-bit channel, 1/255.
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
    // Run once before the cases, with a shift of 100 pixels and a turn of 30 degrees. An output
    // that obeyed this group would put the image beyond the 64-pixel frame.
    group->controlVideo(groupContext);
    auto cameraObject = std::make_shared<Edit::Object>();
    cameraObject->effects = {std::make_shared<FlatCamera>()};

    struct Case {
        const char* what;
        bool group, camera;
    };
    for (const Case& c : {Case{"alone", false, false}, Case{"in a group", true, false}, Case{"under a camera", false, true},
                          Case{"both", true, true}}) {
        frame->clear(background.data());
        context.transform = {};
        context.transform.target = frame.get();
        // Set again in each round, because drawing removes both controls from the context, as the
        // last check of the round confirms.
        if (c.group) context.transform.groupControl = groupObject;
        if (c.camera) context.transform.cameraControl = cameraObject;
        set(*output, "X", 4);
        set(*output, "拡大率", 200);
        // 16 x 12 centred on (32 + 4, 24): x 28..43, y 18..29; the rim pixels are sampled across
        // the image's edge and left out.
        const auto result = draw(8, 6);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                // Both tests are strict, so columns 28 and 43 and rows 18 and 29 belong to neither
                // and are skipped.
                const bool inside = x > 28 && x < 43 && y > 18 && y < 29;
                const bool outside = x < 28 || x > 43 || y < 18 || y > 29;
                if (!inside && !outside) continue;
                const Rgba expected = inside ? colour : background;
                for (int i = 0; i < 4; ++i)
                    ASSERT_NEAR(result.at(x, y)[i], expected[i], 4e-3) << c.what << " at " << x << "," << y;
            }
        // The controls are dropped from the context itself, not just ignored while drawing.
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
    // The item adds to what the context already holds: 1.25 + 3 = 4.25. Percentages become
    // factors, so a zoom of 50 is 0.5 and a transparency of 25 leaves an alpha of 0.75.
    EXPECT_EQ(view.x, 4.25f);
    EXPECT_EQ(view.y, -3);
    EXPECT_FLOAT_EQ(view.zoomX, 0.5f);
    EXPECT_FLOAT_EQ(view.zoomZ, 0.5f);
    EXPECT_FLOAT_EQ(view.alpha, 0.75f);
    // The view does not carry the item's own number: 30 on the item comes out as 23.
    EXPECT_EQ(view.blendMode, 23);

    // With both flags the items add nothing: x stays at the context's 1.25, y at 0 and the zoom at
    // 1, although the items still hold 3, -3 and 50.
    context.keepPosition = true;
    context.keepPlacement = true;
    view = output->getOutputView(context);
    EXPECT_EQ(view.x, 1.25f);
    EXPECT_EQ(view.y, 0);
    EXPECT_FLOAT_EQ(view.zoomX, 1);
}

} // namespace
