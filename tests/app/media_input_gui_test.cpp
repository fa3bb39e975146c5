// The input service as the editor's own start-up builds it: its readers and their settings, the
// media sources' filters, and the answers about dropped files that reach the effect registry.
#include "app/program_wiring.h"
#include "effect/effect_file_services.h"
#include "effect/effect_service.h"
#include "effects/movie_sources.h"
#include "io/input_service.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "render/cache/audio_cache.h"
#include "render/cache/cache_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

const char* const readerNames[] = {"WIC image file reader", "AVI/AVI2 File Reader", "Wave File Reader",
                                   "Media Foundation file reader"};

class MediaInput : public X::DisplayTest {};

TEST_F(MediaInput, TheEditorRegistersTheFourReadersAndKeepsTheirSettings) {
    TestSupport::TempDir temp;
    const fs::path data = temp.path() / "data";
    // Log lines reach standard error; the user had moved the Wave reader's settings before.
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n"
                                                 "[Input.Wave File Reader]\r\npriority=2\r\next=wav,bwf\r\n");
    ProgramProcess editor(data);
    const unsigned long window = X::findMainWindow(editor.pid(), 20000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    X::requestClose(window);
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();

    const std::string log = editor.errorOutput();
    std::size_t at = 0;
    for (const char* name : readerNames) {
        at = log.find("register input plugin [" + std::string(name) + "]", at);
        EXPECT_NE(at, std::string::npos) << name << "\n" << log;
    }
    for (const char* line : {"[Video] png -> [WIC image file reader]", "[Image] png -> [WIC image file reader]",
                             "[Video] avi -> [AVI/AVI2 File Reader]", "[Audio] bwf -> [Wave File Reader]",
                             "[Video] mp4 -> [Media Foundation file reader]"})
        EXPECT_EQ(TestSupport::countOccurrences(log, line), 1) << line << "\n" << log;

    const std::string ini = TestSupport::readFile(data / "lumora2.ini");
    EXPECT_NE(ini.find("[Input]\r\nFileHandleMax=20\r\n"), std::string::npos) << ini;
    int priority = 0;
    for (const char* name : readerNames) {
        const std::string ext = priority == 2 ? "wav,bwf" : "";
        const std::string section =
            "[Input." + std::string(name) + "]\r\npriority=" + std::to_string(priority++) + "\r\next=" + ext + "\r\n";
        EXPECT_NE(ini.find(section), std::string::npos) << section << "\n" << ini;
    }
}

TEST_F(MediaInput, SourcesFiltersAndDroppedFilesGoThroughTheService) {
    TestSupport::InProcessProgram program;
    ASSERT_TRUE(Plugin::InputService::exists());
    auto& input = Plugin::InputService::get();
    // The movie source's file item points at the service's filter, which stays where it is.
    Effect::MovieLoad movie;
    EXPECT_EQ(movie.fileItem.filter, &input.videoFilter());
    Effect::AudioLoad sound;
    EXPECT_EQ(sound.fileItem.filter, &input.audioFilter());
    ASSERT_EQ(input.imageFilter().size(), 1u);
    EXPECT_EQ(input.imageFilter()[0].description, "ImageFile (*.bmp;*.gif;*.jpg;*.png)");

    auto* files = Effect::effectFileServices();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->isMediaExtension("mp4"));
    EXPECT_FALSE(files->isMediaExtension("lmp2"));
    // A file of unknown kind is no medium, and opening it changes nothing.
    EXPECT_EQ(Effect::EffectService::get().getEffectNameForFile("/nowhere/a.xyz"), std::nullopt);

    // Files a user drops: a sound, a still and a damaged still.
    const auto wav = TestSupport::makeWave("dropped.wav", "pcm_s16le", 44100, 0.5);
    const auto png = TestSupport::makeImage("dropped.png", 16, 8, "rgba");
    const auto broken = program.data().file("broken.png");
    program.data().write("broken.png", "not an image");
    auto& registry = Effect::EffectService::get();
    EXPECT_EQ(registry.getEffectNameForFile(wav.string()), "音声ファイル");
    EXPECT_EQ(registry.getEffectNameForFile(png.string()), "画像ファイル");
    EXPECT_EQ(registry.getEffectNameForFile(broken), std::nullopt);
    auto facts = files->openMediaFile(wav.string(), Effect::EffectMedia::Audio);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->hasAudio);
    EXPECT_FALSE(facts->hasVideo);
    // The sound stays open in the service; the still is opened anew each time.
    EXPECT_EQ(input.cachedFileCount(), 1u);
    auto opened = input.getInputFile(wav.string(), Plugin::audioKind);
    ASSERT_NE(opened, nullptr);
    auto block = opened->readAudio(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getSampleCount(), 44100);

    // The image cache reads the still through the service.
    ASSERT_TRUE(Cache::CacheService::exists());
    auto& images = *Cache::CacheService::get().imageCache;
    auto image = Cache::getImage(images, png.string());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->format, Media::DxgiFormat::R8G8B8A8Unorm);

    // The audio cache reads the sound through the service too: 1000 samples at the file's own
    // rate come back as the same 1000 stereo samples.
    auto& sounds = *Cache::CacheService::get().audioCache;
    EXPECT_EQ(Cache::getSourceAudioRate(sounds, wav.string()), 44100u);
    auto heard = Cache::getAudioBuffer(sounds, wav.string(), 0, {0, 44100}, 1000, 0.0, 1.0);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->getSampleCount(), 1000);

    // Discarding the caches makes every source read its facts again.
    const unsigned before = files->mediaChangeCounter();
    EXPECT_NE(before, 0u);
    App::discardCaches();
    EXPECT_NE(files->mediaChangeCounter(), before);
    EXPECT_EQ(input.cachedFileCount(), 0u);
}

} // namespace
