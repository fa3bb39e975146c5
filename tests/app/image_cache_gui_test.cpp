// The image cache as the editor's own start-up builds it: stills read by the input service's image
// reader, track keys checked by the input service, scene frames rendered by the render object's
// video worker while it renders the current scene, the frames of a scene dropped when it becomes
// current, an exit while such a frame is being made, and the "Cache" group written back at exit.
#include "foundation/service.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/render/paint_effects.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace X = TestSupport::X;
using PaintTest::Rgba;
using Render::RenderTaskType;

Cache::ImageCache& imageCache() { return *Cache::CacheService::get().imageCache; }

// A scene used as a source, as the scene source effect uses the cache: its frame asked for ahead
// in the prefetch on the video coordinating thread, fetched in the input on the object thread.
class SceneFrameSource : public Effect::EffectBase {
public:
    explicit SceneFrameSource(std::string sceneName) : sceneName_(std::move(sceneName)) {
        name = "シーン";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
    }
    void prefetchVideo(Effect::EffectContext&) override {
        if (beforePreload) beforePreload();
        Cache::preloadMovieFrame(imageCache(), sceneName_, 0, 0.0);
    }
    Effect::ImageHandle inputVideo(Effect::EffectContext&) override {
        auto frame = Cache::getMovieFrame(imageCache(), sceneName_, 0, 0.0);
        fetched = frame != nullptr;
        if (!frame) return nullptr;
        return std::make_unique<Media::ResourceBuffer>(*frame);
    }

    std::function<void()> beforePreload; // on the coordinating thread
    std::atomic<bool> fetched{false};

private:
    std::string sceneName_;
};

// A colour source that counts how often the scene it belongs to is rendered.
class CountingSource : public PaintTest::ColourSource {
public:
    CountingSource(std::uint32_t width, std::uint32_t height, Rgba colour) : ColourSource(width, height, colour) {}
    Effect::ImageHandle inputVideo(Effect::EffectContext& context) override {
        ++renders;
        return ColourSource::inputVideo(context);
    }
    std::atomic<int> renders{0};
};

constexpr Rgba green{0, 1, 0, 1};

class ImageCacheProgram : public X::DisplayTest {
protected:
    // Scene 1 is a green 64 x 48 block; the current scene 0 shows scene 1 at its top-left corner.
    void buildScenes() {
        auto& edit = System::Service<Edit::EditService>::get();
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto shown = edit.project.getScene(1);
        shown->width = 64;
        shown->height = 48;
        counter = std::make_shared<CountingSource>(64, 48, green);
        shown->addObject(0, 0, 59)->effects = {counter, std::make_shared<PaintTest::PlacedOutput>(0, 0)};
        shown->flushLayers();
        auto current = edit.getCurrentScene();
        current->width = 128;
        current->height = 96;
        source = std::make_shared<SceneFrameSource>("*1");
        current->addObject(0, 0, 59)->effects = {source, std::make_shared<PaintTest::PlacedOutput>(0, 0)};
        current->flushLayers();
        edit.endUpdateSection(section);
    }

    std::shared_ptr<CountingSource> counter;
    std::shared_ptr<SceneFrameSource> source;
};

TEST_F(ImageCacheProgram, AStillIsReadByTheImageReaderOnceAndSharedAndTrack51IsRefused) {
    TestSupport::InProcessProgram program;
    const auto png = TestSupport::makeMedia(
        "cache_still.png", {"-f", "lavfi", "-i", "color=c=0x336699:s=8x4,format=rgba", "-frames:v", "1"});
    auto& cache = imageCache();
    Cache::preloadImage(cache, png.string());
    const auto first = Cache::getImage(cache, png.string());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 8u);
    EXPECT_EQ(first->height, 4u);
    ASSERT_EQ(first->format, Media::DxgiFormat::R8G8B8A8Unorm);
    for (std::uint32_t y : {0u, 3u}) {
        const std::uint8_t* pixel = first->row(y) + 7 * 4;
        EXPECT_EQ(pixel[0], 0x33);
        EXPECT_EQ(pixel[1], 0x66);
        EXPECT_EQ(pixel[2], 0x99);
        EXPECT_EQ(pixel[3], 0xff);
    }
    EXPECT_EQ(Cache::getImage(cache, png.string()), first);
    EXPECT_EQ(cache.store().totalBytes(), Cache::imageBytes(*first));

    // A still is a one-frame video input: any time gives its frame, on tracks up to 50.
    EXPECT_EQ(Cache::getMovieFrame(cache, png.string(), 0, 5.0), first);
    try {
        Cache::getMovieFrame(cache, png.string(), 51, 0.0);
        ADD_FAILURE() << "track 51 was accepted";
    } catch (const System::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("invalid track index"), std::string::npos) << error.what();
    }
    EXPECT_THROW(Cache::preloadMovieFrame(cache, png.string(), 51, 0.0), System::Exception);
}

TEST_F(ImageCacheProgram, ASceneFrameIsRenderedIntoTheCacheAndDroppedWhenThatSceneBecomesCurrent) {
    TestSupport::InProcessProgram program;
    buildScenes();
    const auto png = TestSupport::makeImage("cache_kept.png", 16, 8, "rgba");
    ASSERT_TRUE(Cache::getImage(imageCache(), png.string()));

    Render::RenderInstance render;
    auto& worker = render.renderService.video;
    const auto frame = PaintTest::renderFrame(worker, RenderTaskType::Output);
    PaintTest::expectPixels(frame, {{2, 2, green}, {63, 47, green}, {100, 80, {0, 0, 0, 0}}}, "first frame");
    EXPECT_TRUE(source->fetched);
    EXPECT_EQ(counter->renders, 1);
    const auto stored = imageCache().store().find({"*1", 0});
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->width, 64u);
    EXPECT_EQ(stored->height, 48u);

    // Stored: the next frame shows it without rendering scene 1 again.
    PaintTest::expectPixels(PaintTest::renderFrame(worker, RenderTaskType::Output), {{2, 2, green}}, "second frame");
    EXPECT_EQ(counter->renders, 1);

    // Scene 1 becomes current to be edited: its frames go, the still stays, and the next frame of
    // scene 0 renders scene 1 again.
    auto& edit = System::Service<Edit::EditService>::get();
    edit.updateScene(1);
    EXPECT_EQ(imageCache().store().find({"*1", 0}), nullptr);
    EXPECT_NE(imageCache().store().find({png.string(), 0}), nullptr);
    edit.updateScene(0);
    PaintTest::expectPixels(PaintTest::renderFrame(worker, RenderTaskType::Output), {{2, 2, green}},
                            "after the switch");
    EXPECT_EQ(counter->renders, 2);
}

// The window closes while the render object prepares a frame that shows a scene: the render threads
// finish that frame while the program releases the render object, and the exit ends.
TEST_F(ImageCacheProgram, TheProgramEndsWhileAFrameShowingASceneIsPrepared) {
    auto program = std::make_unique<TestSupport::InProcessProgram>();
    buildScenes();
    auto& worker = Render::RenderService::get().video;
    std::atomic<bool> preparing{false};
    source->beforePreload = [&] {
        preparing = true;
        // From here on the render object is being released.
        while (worker.coordinatingThread().isRunning()) std::this_thread::yield();
    };
    std::promise<void> delivered;
    worker.requestRenderingFrame(RenderTaskType::Output, 0,
                                 [&](int, Media::RenderBuffer&, Anchor::AnchorList&) { delivered.set_value(); });
    while (!preparing) std::this_thread::yield();

    // The exit runs on this thread, as the program's does; a hang ends the test program instead
    // of leaving it waiting.
    std::promise<void> ended;
    std::thread watchdog([finished = ended.get_future()] {
        if (finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
        std::fprintf(stderr, "the program's exit hangs while a scene frame is being made\n");
        std::abort();
    });
    program.reset();
    ended.set_value();
    watchdog.join();
    // The frame was finished (its scene frame came back empty or rendered), so nobody waited on it.
    EXPECT_EQ(delivered.get_future().wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

// The lines of the "Cache" group, each after its line break; empty when there is none.
std::string cacheGroup(const std::string& ini) {
    const auto start = ini.find("[Cache]");
    if (start == std::string::npos) return {};
    const auto body = start + 7;
    const auto end = ini.find("\r\n[", body);
    return ini.substr(body, end == std::string::npos ? std::string::npos : end + 2 - body);
}

// The main ini that the editor leaves after a start on the data folder and a close of its window.
std::string iniAfterARun(const std::filesystem::path& data) {
    TestSupport::ProgramProcess editor(data);
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    EXPECT_NE(window, 0u) << editor.errorOutput();
    if (window == 0) return {};
    X::requestClose(window);
    EXPECT_EQ(editor.wait(20000), 0) << editor.errorOutput();
    return TestSupport::readFile(data / "lumora2.ini");
}

TEST_F(ImageCacheProgram, TheEditorKeepsTheCacheSizeInTheMainIni) {
    TestSupport::TempDir temp;
    TestSupport::writeFile(temp.path() / "kept" / "lumora2.ini", "[Cache]\r\nImageCacheSize=100\r\n");
    const std::string kept = iniAfterARun(temp.path() / "kept");
    EXPECT_EQ(TestSupport::countOccurrences(kept, "[Cache]\r\n"), 1) << kept;
    EXPECT_NE(cacheGroup(kept).find("\r\nImageCacheSize=100\r\n"), std::string::npos) << kept;

    // A first start writes the default.
    const std::string written = iniAfterARun(temp.path() / "fresh");
    EXPECT_NE(cacheGroup(written).find("\r\nImageCacheSize=768\r\n"), std::string::npos) << written;
}

} // namespace
