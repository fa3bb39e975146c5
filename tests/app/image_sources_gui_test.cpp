// The image and figure sources in the running program: pictures of a numbered series read through
// the input service and the image cache; the figure list of the shared draw resources, with the
// SVG files of the data folder's figure folder, reaches the figure items, and objects draw their
// figures; the background takes the current scene's size.
#include "effect/effect_context.h"
#include "effect/effect_item_figure.h"
#include "effects/image_sources.h"
#include "foundation/service.h"
#include "media/image_service.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/placement.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

namespace X = TestSupport::X;

// The square view box is painted only in its upper half. Both SVG files of the figure test share
// this text, so only their file names tell them apart.
const char* const arrow = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
                          R"(<rect width="2" height="1" fill="red"/></svg>)";

// A 2 x 2 opaque PNG of one colour (B, G, R).
void writePicture(const std::string& path, std::array<std::uint8_t, 3> bgr) {
    // Four pixels of four bytes with no row padding: pixel i fills bytes i * 4 to i * 4 + 3, so
    // the last one ends at byte 15.
    std::array<std::uint8_t, 16> pixels{};
    for (int i = 0; i < 4; ++i) {
        pixels[static_cast<std::size_t>(i) * 4] = bgr[0];
        pixels[static_cast<std::size_t>(i) * 4 + 1] = bgr[1];
        pixels[static_cast<std::size_t>(i) * 4 + 2] = bgr[2];
        // Full alpha keeps the premultiplied values equal to the plain colour, so the caller's
        // bytes need no scaling.
        pixels[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
    // The image service comes from the program's start-up, so an InProcessProgram must be alive
    // before this is called.
    Media::ImageService::get().saveToFile(path, pixels.data(), 2, 2, 8, Media::ImageSourceFormat::PremultipliedBgra,
                                          Media::ImageContainer::Png);
}

TEST(ProgramImages, ANumberedSeriesPlaysThroughTheInputServiceAndTheImageCache) {
    if (!X::open()) GTEST_SKIP() << "no display";
    TestSupport::InProcessProgram program;
    writePicture(program.data().file("img007.png"), {0, 0, 255});
    writePicture(program.data().file("img008.png"), {255, 0, 0});

    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.getCurrentScene();
    // The object covers frames 30 to 59, so the series counts from frame 30 and not from the
    // scene's start.
    auto object = scene->createObject("画像ファイル", 0, 30, 59);
    // A cast to a reference throws when the first effect has another type, which fails the test
    // here.
    auto& source = dynamic_cast<Effect::ImageLoad&>(*object->effects.front());
    EXPECT_TRUE(source.canOpenFile(nullptr, program.data().file("img007.png")));
    source.fileItem.setFilePath(program.data().file("img007.png"));
    source.numberedFiles.value = 1;
    const auto blueAt = [&](int frame) {
        Effect::EffectContext context;
        context.facts = Render::effectFacts();
        context.scene = scene.get();
        context.frame = frame;
        context.time = frame;
        context.setObject(object);
        source.prefetchVideo(context);
        auto image = source.inputVideo(context);
        EXPECT_TRUE(image) << frame;
        // -1 matches none of the expected values, so a missing image fails the caller's check too,
        // without a null access.
        if (!image) return -1.0f;
        const auto pixels = image->readImageBuffer();
        // Four half floats make a pixel in R, G, B, A order; index 2 is the blue of the top left
        // one.
        const auto half = reinterpret_cast<const std::uint16_t*>(pixels->row(0))[2];
        // 0x3c00 is 1.0 as a half float. 0.5 is no measurement: it marks any value other than
        // exactly 0 or 1.
        return half == 0x3c00 ? 1.0f : half == 0 ? 0.0f : 0.5f;
    };
    EXPECT_EQ(blueAt(30), 0.0f) << "img007 is red";
    EXPECT_EQ(blueAt(31), 1.0f) << "img008 is blue";
    // Frame 40 is ten frames into the object, but the series has only two files.
    EXPECT_EQ(blueAt(40), 1.0f) << "the last file stays";
}

TEST(ProgramFigures, TheFigureFolderJoinsTheListAndObjectsDrawTheirFigures) {
    if (!X::open()) GTEST_SKIP() << "no display";
    // The callback runs before the start-up steps are built, so both figures are already in the
    // folder when the services start.
    TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
        data.write("Figure/矢印.svg", arrow);
        data.write("Figure/円.svg", arrow); // a built-in's name: left out
    });
    const auto& choices = Effect::figureChoiceList();
    // Comparing addresses proves that the items use the shared list itself and not an equal copy.
    EXPECT_EQ(&choices, &Resource::ResourceService::get().figures.choices);
    // Eight built-in figures and one from the folder; the second file adds no entry because its
    // name is taken.
    ASSERT_EQ(choices.labels.size(), 9u);
    EXPECT_EQ(choices.at("矢印"), 8);

    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.getCurrentScene();
    // Unequal sides, both different from the figure size of 20, show where a drawn image got its
    // size.
    scene->width = 64;
    scene->height = 48;
    int layer = 0;
    const auto drawn = [&](const std::string& figureName) {
        // Each call takes the next layer, because the objects all cover frames 0 to 9.
        auto object = scene->createObject("図形", layer++, 0, 9);
        auto& figure = dynamic_cast<Effect::FigureLoad&>(*object->effects.front());
        figure.figure.fromString(figureName);
        figure.size.setPointValue(20, 0);
        Effect::EffectContext context;
        context.facts = Render::effectFacts();
        context.scene = scene.get();
        context.setObject(object);
        return figure.inputVideo(context);
    };
    const auto svg = drawn("矢印");
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->width, 20u);
    const auto background = drawn("背景");
    ASSERT_TRUE(background);
    // The size item still says 20 here, so 64 x 48 can only come from the scene.
    EXPECT_EQ(background->width, 64u);
    EXPECT_EQ(background->height, 48u);
}

} // namespace
