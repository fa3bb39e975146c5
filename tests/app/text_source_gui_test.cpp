// Text objects through the editor's own start-up: frames rendered by its render object with the
// standard output place the text block by its alignment; a font the machine lacks draws in the
// default family; one object per character hands every character to the output; the fitted
// length follows the text's display time and undoes.
#include "effect/effect_service.h"
#include "effect/movement_base.h"
#include "effect/object_frames.h"
#include "effects/text_input.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "model/undo_service.h"
#include "render/placement.h"
#include "render/render_service.h"
#include "tests/app/edit_event_support.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

namespace X = TestSupport::X;
using PaintTest::Rgba;
using Render::RenderTaskType;

constexpr int textSceneWidth = 200;
constexpr int textSceneHeight = 120;
constexpr int centreX = textSceneWidth / 2;
constexpr int centreY = textSceneHeight / 2;

class TextObjects : public X::DisplayTest {
protected:
    // One text object on layer 0 of the current scene, made inside an edit section.
    std::shared_ptr<Edit::Object> addText(const std::string& text, int alignment, int start = 0, int end = 59) {
        auto& edit = System::Service<Edit::EditService>::get();
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = textSceneWidth;
        scene->height = textSceneHeight;
        auto object = scene->createObject("テキスト", 0, start, end);
        auto& source = dynamic_cast<Effect::TextInput&>(*object->effects.front());
        source.text.text = text;
        source.alignment.value = alignment;
        scene->flushLayers();
        edit.endUpdateSection(section);
        return object;
    }

    static Effect::TextInput& sourceOf(const std::shared_ptr<Edit::Object>& object) {
        return dynamic_cast<Effect::TextInput&>(*object->effects.front());
    }

    static PaintTest::Frame render(int frame = 0) {
        Render::RenderInstance instance;
        return PaintTest::renderFrame(instance.renderService.video, RenderTaskType::Output, frame);
    }

    static bool inked(const PaintTest::Frame& frame, int x, int y) {
        return PaintTest::pixelAt(*frame.image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[0] > 0.9f;
    }
    static bool empty(const PaintTest::Frame& frame, int x, int y) {
        return PaintTest::pixelAt(*frame.image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[0] <
               0.05f;
    }
};

// A white square glyph at size 40 through the standard output.
TEST_F(TextObjects, TheAlignmentPutsTheBlockAtTheObjectsPosition) {
    struct Case {
        int alignment;
        const char* name;
        std::vector<std::pair<int, int>> ink, blank; // offsets from the frame centre
    } cases[] = {
        {0, "左寄せ[上]", {{20, 25}}, {{-6, -6}, {20, -6}, {-6, 25}}},
        {4, "中央揃え[中]", {{0, 0}}, {{-30, 0}, {30, 0}, {0, -35}, {0, 35}}},
        {8, "右寄せ[下]", {{-20, -25}}, {{6, 6}, {-20, 6}, {6, -25}}},
        {9, "縦書 上寄[右]", {{-20, 20}}, {{6, 20}, {-20, -6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::InProcessProgram program;
        ASSERT_EQ(Effect::TextInput::alignments().at(static_cast<std::size_t>(c.alignment)).name, std::string(c.name));
        addText("\u25A0", c.alignment);
        const auto frame = render();
        ASSERT_TRUE(frame.image);
        for (const auto& [dx, dy] : c.ink) EXPECT_TRUE(inked(frame, centreX + dx, centreY + dy)) << dx << "," << dy;
        for (const auto& [dx, dy] : c.blank) EXPECT_TRUE(empty(frame, centreX + dx, centreY + dy)) << dx << "," << dy;
    }
}

TEST_F(TextObjects, AFontTheMachineLacksDrawsInTheDefaultFamilyWithOneLine) {
    TestSupport::InProcessProgram program;
    auto object = addText("\u25A0A", 4);
    const auto expected = render();
    ASSERT_TRUE(expected.image);
    sourceOf(object).font.value = 1 << 20; // a position no installed list has
    TestSupport::CapturedLog log;
    const auto frame = render();
    ASSERT_TRUE(frame.image) << "the object must not vanish";
    EXPECT_EQ(log.find("WARN", "Effect::TextInput::inputVideo").size(), 1u);
    const auto& drawn = frame.image->data;
    const auto& wanted = expected.image->data;
    ASSERT_EQ(drawn.size(), wanted.size());
    EXPECT_TRUE(std::equal(drawn.data(), drawn.data() + drawn.size(), wanted.data()));
}

// Records what the output is asked to draw.
class RecordingOutput : public Effect::EffectBase {
public:
    struct Draw {
        int index, count, startOffset, frameOffset;
        float x, y, rotation;
        bool keepPosition;
        std::uint32_t width, height;
    };
    RecordingOutput() {
        name = "標準描画";
        role = Effect::EffectRole::Output;
        media = Effect::EffectMedia::Video;
    }
    void outputVideo(Effect::EffectContext& context, Media::RenderBuffer&, Media::ResourceBuffer& image) override {
        std::lock_guard lock(mutex);
        draws.push_back({context.extra[0], context.extra[1], context.startOffset, context.frameOffset,
                         context.transform.x, context.transform.y, context.transform.rotationZ, context.keepPosition,
                         image.width, image.height});
    }
    void publishAnchors(Effect::EffectContext&, int, int) override {}
    // Standing still at (10, 20).
    Effect::ObjectTransformContext getOutputView(Effect::EffectContext& context) override {
        Effect::ObjectTransformContext view = context.transform;
        view.x = 10;
        view.y = 20;
        return view;
    }
    std::mutex mutex;
    std::vector<Draw> draws;
};

TEST_F(TextObjects, OneObjectPerCharacterDrawsEveryCharacterWithItsIndex) {
    for (const bool onPath : {false, true}) {
        SCOPED_TRACE(onPath ? "on the path" : "in the block");
        TestSupport::InProcessProgram program;
        auto object = addText("ab\nc<w1>d", 0);
        auto& source = sourceOf(object);
        source.perCharacter.value = true;
        source.onMotionPath.value = onPath;
        auto output = std::make_shared<RecordingOutput>();
        object->effects.back() = output;
        const auto frame = render();
        ASSERT_TRUE(frame.image);
        // "d" waits one second: frame 0 draws the other three, each knowing the whole count.
        ASSERT_EQ(output->draws.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            const auto& d = output->draws[static_cast<std::size_t>(k)];
            EXPECT_EQ(d.index, k);
            EXPECT_EQ(d.count, 4);
            EXPECT_GT(d.width, 0u);
            EXPECT_EQ(d.rotation, 0) << "a still object turns no character";
            EXPECT_EQ(d.keepPosition, onPath);
        }
        EXPECT_EQ(output->draws[0].startOffset, 0);
        if (onPath) {
            // A still object has no path to follow: every character sits at its position,
            // moved across the line only.
            for (const auto& d : output->draws) EXPECT_NEAR(d.x, 10, 1e-3);
            EXPECT_NEAR(output->draws[1].y, output->draws[0].y, 1e-3);
        } else {
            EXPECT_GT(output->draws[1].x, output->draws[0].x); // "b" right of "a"
            EXPECT_NEAR(output->draws[1].y, output->draws[0].y, 1e-3);
        }
        EXPECT_GT(output->draws[2].y, output->draws[0].y); // "c" on the next line

        // A second in, "d" joins and its own time starts there; where the sources find their
        // media stays unmoved for every character.
        output->draws.clear();
        ASSERT_TRUE(render(30).image);
        ASSERT_EQ(output->draws.size(), 4u);
        for (const auto& d : output->draws) {
            EXPECT_EQ(d.startOffset, d.index == 3 ? 30 : 0) << d.index;
            EXPECT_EQ(d.frameOffset, 0) << d.index;
        }
    }
}

TEST_F(TextObjects, TheFittedLengthFollowsTheDisplayTimeAndUndoes) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    const auto notify = [&](const std::shared_ptr<Edit::Object>& object, int kind) {
        return TestSupport::sendEditEvent(object, kind, static_cast<Effect::EffectItem*>(&sourceOf(object).text));
    };
    auto object = addText(std::string(30, 'x'), 0, 0, 9);
    auto& source = sourceOf(object);
    source.displaySpeed.setPointValue(10, 0);
    EXPECT_FALSE(notify(object, Effect::EditEventKind::ItemChanged)) << "the check is off";
    source.fitLength.value = true;
    source.displaySpeed.setPointValue(0, 0);
    EXPECT_FALSE(notify(object, Effect::EditEventKind::ItemChanged)) << "a display time of 0";
    source.displaySpeed.setPointValue(10, 0);
    EXPECT_TRUE(notify(object, Effect::EditEventKind::ItemChanged));
    EXPECT_EQ(object->start, 0);
    EXPECT_EQ(object->end, 89); // 3 s at 30 fps
    Undo::UndoService::get().undo();
    EXPECT_EQ(object->end, 9);

    // An object with midpoints keeps its length.
    auto divided = addText(std::string(30, 'x'), 0, 200, 209);
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        divided->insertMidpoint(205);
        edit.endUpdateSection(section);
    }
    ASSERT_EQ(Render::effectFacts().framesOf(*divided).midpointCount(), 1);
    sourceOf(divided).fitLength.value = true;
    sourceOf(divided).displaySpeed.setPointValue(10, 0);
    EXPECT_FALSE(notify(divided, Effect::EditEventKind::ItemChanged));
    EXPECT_EQ(divided->end, 209);

    // An animated display speed gives no single time to fit to.
    source.displaySpeed.setMovement(Effect::EffectService::get().findMovement("直線移動").movement.get());
    EXPECT_FALSE(notify(object, Effect::EditEventKind::ItemChanged));
    EXPECT_EQ(object->end, 9);
    source.displaySpeed.setMovement(Effect::noMoveMovement);
    source.displaySpeed.setPointValue(10, 0);

    // A dragged start edge keeps the end frame.
    object->start = 100;
    object->end = 109;
    EXPECT_TRUE(notify(object, Effect::EditEventKind::StartChanged));
    EXPECT_EQ(object->end, 109);
    EXPECT_EQ(object->start, 20);

    // A wait beyond any frame count is clamped to what the layer can take.
    source.text.text = "x<w1000000000>";
    EXPECT_TRUE(notify(object, Effect::EditEventKind::EndChanged));
    EXPECT_EQ(object->start, 20);
    EXPECT_GT(object->end, 109);
    EXPECT_LE(object->end, INT_MAX);
}

} // namespace
