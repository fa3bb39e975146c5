// The figure source in the running program: the figure list of the shared draw resources, with
// the SVG files of the data folder's figure folder, reaches the figure items, and objects draw
// their figures; the background takes the current scene's size.
#include "effect/effect_context.h"
#include "effect/effect_item_figure.h"
#include "effects/image_sources.h"
#include "foundation/service.h"
#include "media/resource/resource_service.h"
#include "media/resource_buffer.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/ui/window/in_process_program.h"
#include "tests/ui/window/x_display.h"

#include <gtest/gtest.h>

namespace {

namespace X = TestSupport::X;

const char* const arrow = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
                          R"(<rect width="2" height="1" fill="red"/></svg>)";

TEST(ProgramFigures, TheFigureFolderJoinsTheListAndObjectsDrawTheirFigures) {
    if (!X::open()) GTEST_SKIP() << "no display";
    TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
        data.write("Figure/矢印.svg", arrow);
        data.write("Figure/円.svg", arrow); // a built-in's name: left out
    });
    const auto& choices = Effect::figureChoiceList();
    EXPECT_EQ(&choices, &Resource::ResourceService::get().figures.choices);
    ASSERT_EQ(choices.labels.size(), 9u);
    EXPECT_EQ(choices.at("矢印"), 8);

    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.getCurrentScene();
    scene->width = 64;
    scene->height = 48;
    int layer = 0;
    const auto drawn = [&](const std::string& figureName) {
        auto object = scene->createObject("図形", layer++, 0, 9);
        auto& figure = dynamic_cast<Effect::FigureLoad&>(*object->effects.front());
        figure.figure.fromString(figureName);
        figure.size.setPointValue(20, 0);
        Effect::EffectContext context;
        context.scene = scene.get();
        context.setObject(object);
        return figure.inputVideo(context);
    };
    const auto svg = drawn("矢印");
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->width, 20u);
    const auto background = drawn("背景");
    ASSERT_TRUE(background);
    EXPECT_EQ(background->width, 64u);
    EXPECT_EQ(background->height, 48u);
}

} // namespace
