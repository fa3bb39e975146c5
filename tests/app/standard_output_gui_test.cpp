// The standard outputs in the running program: whole frames of figures and a picture they place,
// and a sound they mix, rendered by the render object of the editor's own start-up; and the
// figure masks that the start-up installs.
#include "effect/effect_context.h"
#include "effect/effect_item_figure.h"
#include "effects/clip_filters.h"
#include "effects/image_sources.h"
#include "effects/standard_outputs.h"
#include "foundation/service.h"
#include "media/audio_buffer.h"
#include "media/direct3d_service.h"
#include "media/image_service.h"
#include "model/edit_service.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/placement.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/render/audio_doubles.h"
#include "tests/render/paint_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace X = TestSupport::X;

class StandardOutputProgram : public X::DisplayTest {};

// An 8 x 8 PNG in quadrants: top left red, top right green, bottom left white at alpha 128,
// bottom right transparent (premultiplied BGRA as the saver takes it).
void writeQuadrants(const std::string& path) {
    // Premultiplied storage means each colour is already scaled by its alpha, so white at alpha
    // 128 is written as 128 in all four bytes rather than as 255, 255, 255, 128.
    std::array<std::uint8_t, 8 * 8 * 4> pixels{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Starts at zero for each pixel. The bottom right quadrant matches neither branch
            // below and so stays fully transparent.
            std::array<std::uint8_t, 4> bgra{};
            if (y < 4)
                bgra =
                    x < 4 ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{0, 255, 0, 255};
            else if (x < 4)
                bgra = {128, 128, 128, 128};
            // Rows are packed without padding, four bytes to a pixel: x = 5, y = 1 starts at byte
            // (1 * 8 + 5) * 4 = 52.
            for (int c = 0; c < 4; ++c) pixels[static_cast<std::size_t>((y * 8 + x) * 4 + c)] = bgra[c];
        }
    Media::ImageService::get().saveToFile(path, pixels.data(), 8, 8, 32, Media::ImageSourceFormat::PremultipliedBgra,
                                          Media::ImageContainer::Png);
}

// One row of the figure table. Figure and colour stay text because the source effect's items parse
// them with fromString.
struct FigureObject {
    const char* figure;
    double size;
    const char* colour;
    double lineWidth; // 0: the default, which fills
};

// Offsets in pixels from the centre of the frame. Everything defaults to 0, so a table row names
// only what differs from an unmoved, opaque, upright object.
struct Placement {
    double x = 0, y = 0, transparency = 0, rotationZ = 0;
};

// Sets the first point of each track on the object's output effect. The output has to be the last
// effect in the list and a VideoOutput; otherwise the reference cast throws std::bad_cast and the
// test fails there.
void place(Edit::Object& object, const Placement& placement) {
    auto& output = dynamic_cast<Effect::VideoOutput&>(*object.effects.back());
    output.x.setPointValue(placement.x, 0);
    output.y.setPointValue(placement.y, 0);
    output.transparency.setPointValue(placement.transparency, 0);
    output.rotationZ.setPointValue(placement.rotationZ, 0);
}

// Six layers over a 128 x 96 scene at 30 fps, each object on frames 0 to 29, read back at frame 0
// as 8-bit RGB: the background is opaque, so the premultiplied frame is the picture.
TEST_F(StandardOutputProgram, FiguresAndAPictureArePlacedByTheStandardOutput) {
    TestSupport::InProcessProgram program;
    ASSERT_TRUE(Render::RenderService::exists());
    const std::string picture = program.data().file("quadrants.png");
    writeQuadrants(picture);

    auto& edit = System::Service<Edit::EditService>::get();
    {
        // The scene and its objects are changed inside one update section, which is closed before
        // the render object below is created.
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 128;
        scene->height = 96;
        scene->setFrameRate(30, 1);
        // With the scene centre at (64, 48), x = -30 puts the circle's centre at (34, 48). The
        // background comes first because the array order becomes the layer order, and the probes
        // expect the later figures to show over it.
        const struct {
            FigureObject figure;
            Placement placement;
        } figures[] = {
            {{"背景", 100, "0000ff", 0}, {}},
            {{"円", 40, "ff0000", 0}, {.x = -30}},
            {{"四角形", 20, "00ff00", 0}, {.x = 30, .transparency = 50}},
            {{"四角形", 20, "ffffff", 0}, {.y = -30, .rotationZ = 45}},
            {{"四角形", 20, "ffff00", 2}, {.x = -30, .y = -30}},
        };
        int layer = 0;
        for (const auto& [figure, placement] : figures) {
            auto object = scene->createObject("図形", layer++, 0, 29);
            // The source is the first effect of a new object and the output the last; this cast
            // and the one in place() both depend on that order.
            auto& source = dynamic_cast<Effect::FigureLoad&>(*object->effects.front());
            source.figure.fromString(figure.figure);
            source.size.setPointValue(figure.size, 0);
            source.color.fromString(figure.colour);
            // A width of 0 is not written to the track, since the row then wants the effect's own
            // default and not a line of zero width.
            if (figure.lineWidth > 0) source.lineWidth.setPointValue(figure.lineWidth, 0);
            place(*object, placement);
        }
        // The loop has left layer at 5, so the picture lands on the sixth layer, above the
        // figures.
        auto image = scene->createObject("画像ファイル", layer, 0, 29);
        dynamic_cast<Effect::ImageLoad&>(*image->effects.front()).fileItem.setFilePath(picture);
        place(*image, {.x = 30, .y = -30});
        scene->flushLayers();
        edit.endUpdateSection(section);
    }

    Render::RenderInstance render;
    const auto frame = PaintTest::renderFrame(render.renderService.video, Render::RenderTaskType::Output);
    ASSERT_TRUE(frame.image);
    ASSERT_EQ(frame.image->width, 128u);
    ASSERT_EQ(frame.image->height, 96u);
    struct Probe {
        int x, y;
        std::array<int, 3> rgb;
        const char* what;
    };
    // Positions follow from centre and size. The turned square is centred on (64, 18) with a half
    // diagonal of 10 * √2 ≈ 14.1, so (76, 18) is inside, while (73, 27) is outside although an
    // unturned square, spanning 54 to 74 by 8 to 28, would cover it. The outlined square starts at
    // column 24, so width 2 fills columns 24 and 25 and leaves 26 blue. The picture spans 90 to 98
    // by 14 to 22, its quadrants meeting at (94, 18). Half-transparent green over blue gives (0,
    // 128, 128).
    const Probe probes[] = {
        {5, 90, {0, 0, 255}, "background"},
        {34, 48, {255, 0, 0}, "circle centre"},
        {94, 48, {0, 128, 128}, "green square at half transparency"},
        {64, 18, {255, 255, 255}, "turned square centre"},
        // The turned image is sampled over each pixel's footprint, √2 texels wide at 45°: 2 x 2
        // samples, one of which takes 5 % of the transparent border past the last column.
        {76, 18, {249, 249, 255}, "turned square, towards its right corner"},
        {73, 27, {0, 0, 255}, "outside the turned square's edge"},
        {24, 18, {255, 255, 0}, "outline of width 2"},
        {26, 18, {0, 0, 255}, "inside the outline"},
        {91, 15, {255, 0, 0}, "picture, top left"},
        {96, 15, {0, 255, 0}, "picture, top right"},
        {91, 20, {128, 128, 255}, "picture, half-transparent white"},
        {96, 20, {0, 0, 255}, "picture, transparent"},
    };
    for (const auto& probe : probes) {
        const auto seen =
            PaintTest::pixelAt(*frame.image, static_cast<std::uint32_t>(probe.x), static_cast<std::uint32_t>(probe.y));
        // Alpha must be 1 to within half an 8-bit step. Only then can the premultiplied channels
        // be compared with plain colours below.
        EXPECT_NEAR(seen[3], 1.0f, 0.5f / 255) << probe.what;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(std::lround(seen[c] * 255), probe.rgb[c], 2)
                << probe.what << " at (" << probe.x << ", " << probe.y << ") channel " << c;
    }
}

TEST_F(StandardOutputProgram, AMaskDrawsTheChosenFigureOfTheList) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.getCurrentScene();
    auto object = scene->createObject("図形", 0, 0, 29);
    object->addEffectByName("マスク");
    // The mask is looked up by type, so the test does not depend on where addEffectByName inserts
    // it among the effects.
    Effect::MaskFilter* mask = nullptr;
    for (auto& effect : object->effects)
        if (auto* found = dynamic_cast<Effect::MaskFilter*>(effect.get())) mask = found;
    ASSERT_TRUE(mask);
    mask->mask.selectFigure(Effect::figureChoiceList().at("星型"));
    // getMaskImage is called directly with a context filled in by hand, and no frame is rendered.
    // The context gets the scene as a bare pointer, so the local scene handle has to outlive its
    // use.
    Effect::EffectContext context;
    context.facts = Render::effectFacts();
    context.scene = scene.get();
    context.setObject(object);

    auto image = mask->mask.getMaskImage(context, 100, 80);
    ASSERT_TRUE(image) << "the start-up draws figures for masks";
    EXPECT_EQ(image->width, 100u);
    EXPECT_EQ(image->height, 80u);
    EXPECT_EQ(image->format, Media::Direct3DService::get().maskFormat);
    const auto pixels = image->readImageBuffer();
    // Pixel (50, 40) is the middle of the 100 x 80 mask and lies inside the star. Pixel (2, 2)
    // lies outside it, which rules out a mask that is simply filled.
    EXPECT_EQ(pixels->row(40)[50], 255) << "centre";
    EXPECT_EQ(pixels->row(2)[2], 0) << "corner";
    // A zero width yields an empty pointer, not an image of no size, so callers have to test the
    // result.
    EXPECT_FALSE(mask->mask.getMaskImage(context, 0, 80)) << "no size, no mask";
}

// The picture file of a mask comes through the image caches that the render engine's facts carry;
// the model's own facts carry none, so its edit paths load no picture.
TEST_F(StandardOutputProgram, AMaskReadsItsPictureThroughTheRenderFacts) {
    TestSupport::InProcessProgram program;
    const std::string picture = program.data().file("quadrants.png");
    writeQuadrants(picture);
    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.getCurrentScene();
    auto object = scene->createObject("図形", 0, 0, 29);
    object->addEffectByName("マスク");
    Effect::MaskFilter* mask = nullptr;
    for (auto& effect : object->effects)
        if (auto* found = dynamic_cast<Effect::MaskFilter*>(effect.get())) mask = found;
    ASSERT_TRUE(mask);
    mask->mask.setFilePath(picture);
    Effect::EffectContext context;
    context.facts = Render::effectFacts();
    context.scene = scene.get();
    context.setObject(object);

    auto image = mask->mask.getMaskImage(context, 100, 80);
    ASSERT_TRUE(image) << "the render facts read the picture through the image cache";
    // The mask keeps the picture's own 8 x 8 size although 100 x 80 was asked for; a figure mask
    // is drawn at the requested size instead.
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->height, 8u);
    // Only the facts change in this context. The empty result therefore comes from them and not
    // from the path, the scene or the object.
    context.facts = Edit::effectFacts();
    EXPECT_FALSE(mask->mask.getMaskImage(context, 100, 80));
}

// A sound of constant left 0.5 and right -0.5 (a stand-in source while the sound-file source reads
// no blocks yet), mixed by the registry's "音声再生" with its volume and pan on the audio worker.
TEST_F(StandardOutputProgram, TheAudioOutputMixesWithItsVolumeAndPan) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    // Declared outside the section because the output reference taken below points into this
    // object's effect list.
    std::shared_ptr<Edit::Object> object;
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->audioRate = 48000;
        scene->setFrameRate(30, 1);
        object = scene->createObject("音声ファイル", 0, 0, 59);
        auto tone = std::make_shared<AudioTest::ToneSource>("tone", nullptr);
        // Without the ramp the tone holds one level, so the expected values do not depend on which
        // sample is read.
        tone->ramp = false;
        tone->level = 0.5f;
        // Only the source is replaced. The object keeps the output effect that createObject gave
        // it, which is the one under test.
        object->effects.front() = tone;
        scene->flushLayers();
        edit.endUpdateSection(section);
    }
    auto& output = dynamic_cast<Effect::AudioOutput&>(*object->effects.back());

    Render::RenderInstance render;
    // Sets volume and pan in an update section of their own, closes it, and only then requests a
    // block, so each request sees the new values. The result is the last sample of the left and
    // right channels.
    const auto mixed = [&](double volume, double pan) {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        output.volume.setPointValue(volume, 0);
        output.pan.setPointValue(pan, 0);
        edit.endUpdateSection(section);
        // The block arrives in a callback on the audio worker; the promise carries its two samples
        // back to the test thread.
        std::promise<std::pair<float, float>> delivered;
        render.renderService.audio.requestRenderingAudio(
            Render::RenderTaskType::Output, 12, [&](int, Media::AudioBuffer& block) {
                const int last = block.getSampleCount() - 1;
                delivered.set_value({block.getChannelBuffer(0)[last], block.getChannelBuffer(1)[last]});
            });
        auto result = delivered.get_future();
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "no block came back";
            // No expected level is near -9, so the comparisons in the case loop fail as well.
            return std::pair{-9.0f, -9.0f};
        }
        return result.get();
    };
    // Volume is a percentage: 200 doubles 0.5 to 1. Pan lowers only the side it moves away from:
    // 100 silences the left, and -50 halves the right from -0.5 to -0.25 while the left stays at
    // 0.5.
    const struct {
        double volume, pan;
        float left, right;
    } cases[] = {
        {100, 0, 0.5f, -0.5f}, {200, 0, 1, -1}, {100, 100, 0, -0.5f}, {100, -50, 0.5f, -0.25f}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto [left, right] = mixed(c.volume, c.pan);
        EXPECT_NEAR(left, c.left, 1e-6) << c.volume << " / " << c.pan;
        EXPECT_NEAR(right, c.right, 1e-6) << c.volume << " / " << c.pan;
    }
}

} // namespace
