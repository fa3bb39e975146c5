/*
 * Checks how a mask item turns its choice of a figure, a scene or a file into a mask image, at
 * which time a scene is sampled, and which loads are started ahead. The fixture builds one request
 * context around a scene, an object, temporary images and fake caches, and the tests vary the
 * mask's choice and the time. The fake caches answer from a map and log the questions put to them,
 * so a test can check the lookups as well as the picture. The figure list and renderer are set
 * through free functions, so the fixture clears both after a test.
 */
#include "effect/effect_item_figure.h"
#include "effect/image_services.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "tests/effect/fake_model_environment.h"
#include "tests/effect/gpu_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace Effect;

// Image and movie-frame caches that know a few pictures and write down every question.
class FakeCaches : public ImageCaches {
public:
    // The question is logged before the lookup, so a path with no picture still leaves its line in
    // the trace. Null stands for a picture that does not load.
    std::shared_ptr<Media::ImageBuffer> getImage(const std::string& path) override {
        trace.push_back("image " + path);
        auto found = images.find(path);
        return found == images.end() ? nullptr : found->second;
    }
    void preloadImage(const std::string& path) override { trace.push_back("preload image " + path); }
    // Finds the picture by source alone; track and time go into the trace. Three decimals make
    // half a second on track 0 of "*2" read "frame *2 0 0.500".
    std::shared_ptr<Media::ImageBuffer> getMovieFrame(const std::string& source, int track, double seconds) override {
        trace.push_back(System::format("frame %s %d %.3f", source, track, seconds));
        auto found = images.find(source);
        return found == images.end() ? nullptr : found->second;
    }
    void preloadMovieFrame(const std::string& source, int track, double seconds) override {
        trace.push_back(System::format("preload frame %s %d %.3f", source, track, seconds));
    }

    std::map<std::string, std::shared_ptr<Media::ImageBuffer>> images;
    std::vector<std::string> trace;
};

std::shared_ptr<Media::ImageBuffer> picture(int width, int height) {
    return Media::ImageBuffer::create(EffectTest::gpu().pixelFormat, width, height);
}

class MaskImage : public ::testing::Test {
protected:
    void SetUp() override {
        // The first pair is spelled out so that the list's element type can be deduced; the others
        // convert to it.
        for (auto [value, label] : {std::pair{0, "背景"}, {1, "円"}, {2, "四角形"}}) figures.add(value, label);
        setFigureChoiceList(&figures);
        // A one-second object at 30 frames per second; scene 2 runs two seconds.
        scene.rate = 30;
        // Both ends count: 59 - 30 + 1 = 30 frames. Starting at 30 instead of 0 shows up a
        // calculation that forgets to subtract the start.
        object->start = 30;
        object->end = 59;
        model.scenes[2].lastFrame = 59;
        context.facts = model.facts();
        // Must follow the assignment of the facts, which would overwrite this pointer.
        context.facts.images = &caches;
        context.scene = &scene;
        context.object = object;
        context.resourceCache = &temporaryImages;
        mask = std::make_unique<EffectItemMaskSelect>(nullptr, "マスク");
        fitScene.value = false;
        mask->fitScene = &fitScene;
    }
    // A renderer may hold references to a test's locals, and the figure list is a member of this
    // fixture, so neither may stay set for the next test.
    void TearDown() override {
        setFigureRenderer({});
        setFigureChoiceList(nullptr);
    }
    void at(double time) {
        context.time = time;
        context.frame = static_cast<int>(time);
    }
    // -1 means no figure and no scene, which leaves the path as the one choice.
    void chooseFile(const std::string& path) {
        mask->figure = -1;
        mask->scene = -1;
        mask->path = path;
    }
    void chooseScene(int number) {
        mask->figure = -1;
        mask->scene = number;
        mask->path.clear();
    }

    EffectItemSelect::SharedList figures;
    ModelTest::FakeModel model;
    FakeCaches caches;
    Edit::Scene scene;
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Render::ResourceCache temporaryImages;
    EffectContext context;
    EffectItemCheck fitScene{nullptr, ItemType::Check, "シーンの長さを合わせる"};
    // Holds a pointer to fitScene. Declared after it, the mask is destroyed first.
    std::unique_ptr<EffectItemMaskSelect> mask;
};

TEST_F(MaskImage, TheSceneTimeFollowsTheObjectOrStretchesTheSceneOverIt) {
    struct Case {
        const char* what;
        int scene;
        bool fit;
        double time;
        double seconds;
    };
    // Frame 45 is 15 frames into the object: 15 / 30 = 0.5 s. Stretching multiplies by the ratio
    // of the lengths, 60 / 30 = 2, which gives 1.0 s. The last frame gives 29 / 30 * 2, about
    // 1.933 s, just short of the scene's end.
    const Case cases[] = {
        {"the object's own time", 2, false, 45, 0.5},
        {"stretched: a 60-frame scene over a 30-frame object", 2, true, 45, 1.0},
        {"stretched at the last frame", 2, true, 59, 29.0 / 30 * 2},
        {"a scene that does not exist keeps the object's time", 9, true, 45, 0.5},
        {"a figure keeps the object's time", -1, true, 45, 0.5},
    };
    for (const auto& c : cases) {
        mask->scene = c.scene;
        fitScene.value = c.fit;
        at(c.time);
        EXPECT_DOUBLE_EQ(mask->getMaskSceneTime(context), c.seconds) << c.what;
    }
    // The time is still 45 from the last case. With no check item to ask, the mask behaves as if
    // fitting were off.
    mask->fitScene = nullptr;
    mask->scene = 2;
    EXPECT_DOUBLE_EQ(mask->getMaskSceneTime(context), 0.5);
}

TEST_F(MaskImage, ASceneMaskIsTheScenesFrameAtTheMaskTime) {
    EffectTest::gpu();
    caches.images["*2"] = picture(6, 4);
    chooseScene(2);
    fitScene.value = true;
    at(45);
    // The frame keeps its own size of 6 x 4; the asked 100 x 100 does not scale it.
    auto image = mask->getMaskImage(context, 100, 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 6u);
    EXPECT_EQ(image->height, 4u);
    chooseScene(0); // the root scene is never a mask
    EXPECT_FALSE(mask->getMaskImage(context, 100, 100));
    chooseScene(3); // nothing in the cache
    EXPECT_FALSE(mask->getMaskImage(context, 100, 100));
    // The root scene leaves no line, so it is turned down before the cache is asked. Scene 3 is
    // asked for at 0.500, the unstretched time, although fitting is on.
    EXPECT_EQ(caches.trace, (std::vector<std::string>{"frame *2 0 1.000", "frame *3 0 0.500"}));
}

TEST_F(MaskImage, AFileMaskIsTheCachedPictureOrATemporaryImageOfTheRequest) {
    EffectTest::gpu();
    caches.images["/p/mask.png"] = picture(5, 3);
    auto stored = std::make_shared<Media::ResourceBuffer>(7, 2);
    temporaryImages.images["shape"] = stored;

    chooseFile("/p/mask.png");
    auto image = mask->getMaskImage(context, 100, 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 5u);

    // A leading star marks a temporary image: "*shape" is found in the request's cache under
    // "shape".
    chooseFile("*shape");
    auto copy = mask->getMaskImage(context, 100, 100);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), stored.get()); // a copy for the caller, the request keeps its own
    EXPECT_EQ(copy->width, 7u);
    EXPECT_EQ(copy->height, 2u);

    struct Case {
        const char* what;
        std::string path;
    };
    const Case none[] = {
        {"no path", ""},
        {"no temporary image of that name", "*absent"},
        {"a picture that does not load", "/p/missing.png"},
    };
    for (const auto& c : none) {
        chooseFile(c.path);
        EXPECT_FALSE(mask->getMaskImage(context, 100, 100)) << c.what;
    }
    // A request without temporary images has none to give.
    context.resourceCache = nullptr;
    chooseFile("*shape");
    EXPECT_FALSE(mask->getMaskImage(context, 100, 100));
}

TEST_F(MaskImage, AFigureMaskIsDrawnAtTheAskedSize) {
    EffectTest::gpu();
    mask->selectFigure(2);
    // Until figure drawing is installed a figure gives no mask.
    EXPECT_FALSE(mask->getMaskImage(context, 40, 30));
    std::vector<std::string> drawn;
    setFigureRenderer([&](int figure, int width, int height) {
        drawn.push_back(System::format("%d %dx%d", figure, width, height));
        return std::make_unique<Media::ResourceBuffer>(width, height);
    });
    auto image = mask->getMaskImage(context, 40, 30);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 40u);
    mask->figure = 7; // not in the figure list
    EXPECT_FALSE(mask->getMaskImage(context, 40, 30));
    // Three requests, one drawing: neither the call before the renderer was installed nor the
    // unlisted figure 7 reached it.
    EXPECT_EQ(drawn, std::vector<std::string>{"2 40x30"});
}

TEST_F(MaskImage, PreparingStartsTheLoadsTheMaskWillWaitFor) {
    at(45);
    struct Case {
        const char* what;
        int figure, scene;
        std::string path;
        std::vector<std::string> trace;
    };
    // An empty trace means there is nothing to load ahead. The scene is preloaded at 0.500, the
    // mask time for frame 45 with fitting off, so the later request asks for the same frame.
    const Case cases[] = {
        {"a file", -1, -1, "/p/mask.png", {"preload image /p/mask.png"}},
        {"a temporary image", -1, -1, "*shape", {}},
        {"no path", -1, -1, "", {}},
        {"a scene", -1, 2, "", {"preload frame *2 0 0.500"}},
        {"the root scene", -1, 0, "", {}},
        {"a figure", 1, -1, "", {}},
    };
    for (const auto& c : cases) {
        caches.trace.clear();
        mask->figure = c.figure;
        mask->scene = c.scene;
        mask->path = c.path;
        mask->prepareFigure(context);
        EXPECT_EQ(caches.trace, c.trace) << c.what;
    }
}

TEST(MaskSceneName, TheCachesKnowAScenesFramesByAStarAndItsNumber) {
    EXPECT_EQ(makeSceneFileName(0), "*0");
    EXPECT_EQ(makeSceneFileName(12), "*12");
}

} // namespace
