// Media files through the editor's own start-up: FFmpeg's log, and a project of movies and sounds
// opened by the running program.
#include "effect/effect_base.h"
#include "effect/effect_service.h"
#include "io/input_service.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "media/media_service.h"
#include "model/edit_service.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Checks media handling in two settings: inside the test process, where the services can be called
// directly, and in a separate editor process, judged by its log and the project it writes at exit.
// Both rest on the same six generated files, each paired with the effect expected to take it. For
// the separate editor, a project is first built and saved in-process, then opened, and the editor
// is ended by a signal so that its output can be read whole.
class MediaProgram : public X::DisplayTest {};

TEST_F(MediaProgram, FfmpegLinesGoIntoTheProgramsLogWhileItRuns) {
    {
        // The inner block sets the program's lifetime: it is destroyed at the closing brace, which
        // is what lets the check after the block find the media service gone.
        TestSupport::InProcessProgram program;
        ASSERT_TRUE(Media::MediaService::exists());
        TestSupport::CapturedLog log;
        // The message ends in a newline, but the captured line is compared without it.
        av_log(nullptr, AV_LOG_WARNING, "a line of FFmpeg's own\n");
        auto lines = log.find("VERBOSE", "FFmpeg");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "a line of FFmpeg's own");
    }
    EXPECT_FALSE(Media::MediaService::exists());
}

// The effect name serves twice: it creates the object in the written project, and it is the answer
// the registry must give for the file.
struct MediaObject {
    const char* effect;
    fs::path file;
};

std::vector<MediaObject> mediaObjects() {
    // Two seconds at 30 frames a second make 60 frames, the number the frame count check expects
    // and the length of the objects on frames 0 to 59.
    const std::string picture = "testsrc2=s=160x90:r=30:d=2";
    const std::string sound = "sine=frequency=440:duration=2";
    // The codec options follow both inputs because ffmpeg applies options to the next file named,
    // here the output.
    auto movie = [&](const char* name, std::vector<std::string> codecs) {
        std::vector<std::string> arguments = {"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound};
        arguments.insert(arguments.end(), codecs.begin(), codecs.end());
        return TestSupport::makeMedia(name, arguments);
    };
    return {
        {"動画ファイル",
         movie("program_h264.mp4", {"-c:v", "libx264", "-bf", "2", "-g", "12", "-pix_fmt", "yuv420p", "-c:a", "aac"})},
        {"動画ファイル", movie("program_mpeg2.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2"})},
        {"動画ファイル", movie("program_mjpeg.avi", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"})},
        {"動画ファイル", movie("program_raw.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"})},
        {"音声ファイル",
         TestSupport::makeMedia("program_tone.mp3", {"-f", "lavfi", "-i", sound, "-c:a", "libmp3lame"})},
        {"音声ファイル", TestSupport::makeMedia("program_tone.wav", {"-f", "lavfi", "-i", sound, "-c:a", "pcm_s16le"})},
    };
}

// A project a user made from these files, one object a layer from the first frame on.
void writeMediaProject(const fs::path& project, const std::vector<MediaObject>& objects) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    edit.project.path = project.string();
    auto scene = edit.project.getScene(0);
    int layer = 0;
    for (const auto& object : objects) {
        // Each object gets a layer of its own, since all of them cover the same frames 0 to 59.
        auto created = scene->createObject(object.effect, layer++, 0, 59);
        // Only the first item that offers a file path is set; the effect's other items keep their
        // defaults.
        for (auto* item : created->effects.at(0)->items) {
            if (item->getFilePath()) {
                item->setFilePath(object.file.string());
                break;
            }
        }
    }
    scene->flushLayers();
    edit.project.saveProjectFile(project.string());
}

TEST_F(MediaProgram, TheEditorOpensAProjectOfMoviesAndSoundsWithoutAnError) {
    TestSupport::TempDir temp;
    const fs::path data = temp.path() / "data";
    const fs::path project = temp.path() / "media.lmp2";
    const auto objects = mediaObjects();
    writeMediaProject(project, objects);
    // Every log line reaches standard error; the project is written back at exit.
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nEditResume=1\r\n");

    ProgramProcess editor(data, true, {"-x", project.string()});
    ASSERT_NE(X::findMainWindow(editor.pid(), 20000), 0u) << editor.errorOutput();
    // Signalling before the load is done could end the editor without the objects in its project.
    // Both waits match the log's text letter for letter.
    ASSERT_TRUE(editor.waitForOutput("load project file : " + project.string())) << editor.errorOutput();
    ASSERT_TRUE(editor.waitForOutput("set current scnene")) << editor.errorOutput();
    editor.signal(SIGTERM);
    // The resume file is written on the way out, so it can be read only after the process has
    // ended.
    ASSERT_EQ(editor.wait(20000), 0) << editor.errorOutput();

    const std::string log = editor.errorOutput();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    const std::string saved = TestSupport::readFile(data / "resume.lmp2");
    for (const auto& object : objects)
        EXPECT_NE(saved.find("ファイル=" + object.file.string() + "\r\n"), std::string::npos) << object.file << saved;
}

// Files a user drops, and the frames and sound the caches ask for, through the readers the
// start-up registered.
TEST_F(MediaProgram, TheRunningProgramReadsMoviesAndSoundsThroughTheGeneralReader) {
    const auto objects = mediaObjects();
    TestSupport::InProcessProgram program;
    TestSupport::CapturedLog log;
    auto& registry = Effect::EffectService::get();
    auto& input = Plugin::InputService::get();
    // A dropped sound is first tried as a movie, which logs that it has no video.
    for (const auto& object : objects)
        EXPECT_EQ(registry.getEffectNameForFile(object.file.string()), object.effect) << object.file;
    // Drops what the probing above logged, so that the error check at the end covers the reads
    // alone.
    log.clear();
    for (const auto& object : objects) {
        const std::string path = object.file.string();
        auto sound = input.getInputFile(path, Plugin::audioKind);
        ASSERT_TRUE(sound) << path;
        // These kinds only the general reader takes (AVI and WAV files have readers of their own first).
        if (object.file.extension() != ".avi" && object.file.extension() != ".wav") {
            EXPECT_EQ(sound->plugin->name, "Media Foundation file reader") << path;
        }
        // AVI files are the AVI reader's, raw and compressed alike.
        if (object.file.extension() == ".avi") {
            EXPECT_EQ(sound->plugin->name, "AVI/AVI2 File Reader") << path;
        }
        // A block holds one second of samples, so block 1 is the second half of a two-second file
        // and its count equals the rate.
        auto block = sound->readAudio(1);
        ASSERT_TRUE(block) << path;
        EXPECT_EQ(block->getSampleCount(), sound->audioRate) << path;
        // Sounds stop here. The std::string makes this a comparison of text, not of pointers.
        if (std::string(object.effect) != "動画ファイル") continue;
        auto movie = input.getInputFile(path, Plugin::videoKind);
        ASSERT_TRUE(movie) << path;
        EXPECT_EQ(movie->frameNum, 60) << path;
        // Frame 30 is one second in, past the first group of at most 12 pictures in the H.264
        // file, so the reader has to get beyond the start.
        auto image = movie->readVideo(30);
        ASSERT_TRUE(image) << path;
        EXPECT_EQ(image->width, 160u) << path;
        // The decoded image must have the format the file announced when it was opened.
        EXPECT_EQ(static_cast<int>(Media::toNumber(image->format)), movie->videoFormat) << path;
    }
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(log.texts("ERROR").empty()) << log.texts("ERROR").front();
}

} // namespace
