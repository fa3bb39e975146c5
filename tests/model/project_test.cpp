/*
 * Checks which zoom values are kept, how scenes are numbered, ordered and given defaults, and what
 * becomes of objects when their scene is removed or the project cleared. In the scene tests
 * getScene both looks up and creates, so calling it with a number is enough to set up a scene.
 * findScene creates nothing and gives null for a number that was never requested. Removal is
 * observed through an object handle the test keeps, whose layer reads -1 once its scene is
 * dropped.
 */
#include "model/project.h"

#include "model/frame_zoom.h"
#include "model/object.h"
#include "model/scene.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameZoom, KeepsOnlyZoomLevels) {
    struct Case {
        int stored;
        int kept;
    };
    // A value outside the accepted set becomes the default, not the nearest level or limit: 12345
    // lies between accepted values and 100001 is one past the largest, yet both give 10000.
    const Case cases[] = {{12345, 10000}, {7500, 7500}, {20, 20},       {100000, 100000},
                          {0, 10000},     {-20, 10000}, {100001, 10000}};
    for (const auto& c : cases) {
        Edit::FrameZoom zoom;
        zoom = c.stored;
        EXPECT_EQ(zoom.get(), c.kept) << c.stored;
    }
    Edit::FrameZoom fresh;
    EXPECT_EQ(fresh.get(), 10000);
}

TEST(FrameZoom, RunsItsOwnValidatorOnEveryValue) {
    int calls = 0;
    // Construction already runs the validator, so one call is counted before any assignment and
    // the starting value is cut to 500. Reading with get adds no call.
    Edit::FrameZoom zoom([&calls](int& value) {
        ++calls;
        if (value > 500) value = 500;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(zoom.get(), 500);
    zoom = 300;
    EXPECT_EQ(zoom.get(), 300);
    EXPECT_EQ(calls, 2);
}

TEST(Project, NewScenesGoBehindTheLargestDisplayOrder) {
    Edit::Project project;
    EXPECT_EQ(project.getScene(0)->displayOrder, 0);
    EXPECT_EQ(project.getScene(4)->displayOrder, 1);
    project.findScene(4)->displayOrder = 10; // as a file may set it
    struct Step {
        int number;
        int order;
    };
    // With scene 4 raised to 10, new scene 2 gets 11 and new scene 7 gets 12, while 4 and 0
    // already exist and keep their orders.
    const Step steps[] = {{2, 11}, {4, 10}, {7, 12}, {0, 0}};
    for (const auto& step : steps) EXPECT_EQ(project.getScene(step.number)->displayOrder, step.order) << step.number;

    std::vector<int> listed;
    for (const auto& scene : project.getSceneList()) listed.push_back(scene->number);
    EXPECT_EQ(listed, (std::vector<int>{0, 4, 2, 7}));
}

TEST(Project, EqualDisplayOrdersListByNumber) {
    // Two creation orders are tried so that a list merely kept in insertion order cannot pass.
    for (const std::vector<int>& made : {std::vector<int>{0, 1, 2, 3, 4}, std::vector<int>{4, 2, 0, 3, 1}}) {
        Edit::Project project;
        for (int number : made) project.getScene(number)->displayOrder = 7;
        project.findScene(3)->displayOrder = 1;
        std::vector<int> listed;
        for (const auto& scene : project.getSceneList()) listed.push_back(scene->number);
        EXPECT_EQ(listed, (std::vector<int>{3, 0, 1, 2, 4}));
    }
}

TEST(Project, NewSceneDefaults) {
    Edit::Project project;
    auto scene = project.getScene(3);
    EXPECT_EQ(scene->name, "Scene3");
    EXPECT_EQ(project.getScene(0)->name, "Root");
    EXPECT_EQ(scene->width, 1920);
    EXPECT_EQ(scene->height, 1080);
    EXPECT_EQ(scene->getRate(), 30);
    EXPECT_EQ(scene->getScale(), 1);
    EXPECT_EQ(scene->audioRate, 48000);
    EXPECT_EQ(scene->zoom.get(), 10000);
    EXPECT_EQ(scene->frameRangeStart, -1);
    EXPECT_EQ(scene->frameRangeEnd, -1);
    EXPECT_EQ(scene->cameraView, Edit::Scene::defaultCameraView);
    EXPECT_EQ(scene->getLayerCount(), 1);
    EXPECT_EQ(scene->getLastLayer(), 0);
    EXPECT_EQ(scene->getLastFrame(), 0);
    EXPECT_EQ(project.findScene(5), nullptr);
}

TEST(Project, FreeSceneNumber) {
    struct Case {
        std::vector<int> scenes;
        int free;
    };
    // The lowest gap wins, so {0, 1, 3} gives 2 and not 4; without a gap the number after the last
    // is used.
    const Case cases[] = {{{0}, 1}, {{0, 1, 3}, 2}, {{0, 1, 2}, 3}, {{0, 2}, 1}};
    for (const auto& c : cases) {
        Edit::Project project;
        for (int number : c.scenes) project.getScene(number);
        EXPECT_EQ(project.getFreeSceneNumber(), c.free);
    }
}

TEST(Project, RemoveSceneSparesRootAndCurrentScene) {
    struct Case {
        int current;
        int removed;
        bool gone;
    };
    const Case cases[] = {{0, 0, false}, {2, 2, false}, {0, 2, true}, {2, 1, true}};
    for (const auto& c : cases) {
        Edit::Project project;
        for (int number : {0, 1, 2}) project.getScene(number);
        project.currentSceneNumber = c.current;
        // The handle outlives the removal, so a refused removal shows as layer 0 and a completed
        // one as -1.
        auto object = project.getScene(c.removed)->addObject(0, 0, 9);
        project.removeScene(c.removed);
        EXPECT_EQ(project.findScene(c.removed) == nullptr, c.gone) << c.removed;
        EXPECT_EQ(object->layer, c.gone ? -1 : 0) << c.removed;
    }
}

TEST(Project, ClearForgetsEverything) {
    Edit::Project project;
    project.path = "/tmp/a.lmp2";
    project.currentSceneNumber = 1;
    auto object = project.getScene(1)->addObject(2, 0, 9);
    project.clear();
    // No root scene is put back by clear; the container itself is empty.
    EXPECT_TRUE(project.scenes.empty());
    EXPECT_EQ(project.currentSceneNumber, 0);
    EXPECT_EQ(project.path, "");
    EXPECT_EQ(object->layer, -1);
}

} // namespace
