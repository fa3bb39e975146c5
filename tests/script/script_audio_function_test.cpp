// obj.getaudio on a file beside the script: the frame's samples, a spectrum or a Fourier
// transform, into a new table or the script's own.
#include "foundation/event_service.h"
#include "foundation/main_ini.h"
#include "foundation/service.h"
#include "media/audio_buffer.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/cache/cache_service.h"
#include "render/cache/input_source.h"
#include "tests/effect/test_facts.h"
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ScriptTest;

// Files of constant sound at 48 kHz: "/snd/steady.wav" stereo (left 0.25, right 0.5) and
// "/snd/mono.wav" one channel of 0.25, each 2 seconds long; any other name does not open.
class SteadySound : public Cache::InputSource {
public:
    std::string makeMultiTrackFileName(std::string_view path, unsigned int) override { return std::string(path); }
    std::optional<int> videoFrameAt(const std::string&, double) override { return std::nullopt; }
    std::shared_ptr<Media::ImageBuffer> readVideo(const std::string&, int) override { return nullptr; }
    // An unknown name reports rate 0 and 0 samples, and readAudio returns null for it, which is
    // how a missing file looks to the cache.
    unsigned int audioRate(const std::string& name) override { return known(name) ? 48000 : 0; }
    std::int64_t audioSampleCount(const std::string& name) override { return known(name) ? 96000 : 0; }
    // The 96000 samples come as blocks 0 and 1 of 48000 each; other block numbers give null.
    std::shared_ptr<Media::AudioBuffer> readAudio(const std::string& name, int block) override {
        if (!known(name) || block < 0 || block > 1) return nullptr;
        const bool mono = name == "/snd/mono.wav";
        auto buffer = std::make_shared<Media::AudioBuffer>();
        buffer->resize(48000, mono ? 1 : 2);
        for (int i = 0; i < 48000; ++i) {
            buffer->getChannelBuffer(0)[i] = 0.25f;
            if (!mono) buffer->getChannelBuffer(1)[i] = 0.5f;
        }
        return buffer;
    }

private:
    static bool known(const std::string& name) { return name == "/snd/steady.wav" || name == "/snd/mono.wav"; }
};

Effect::ObjectFrames objectFrames(const Edit::Object&) { return {0, 59, {}}; }
// The leading 30 and 1 are the frame rate behind the 1600 samples a frame: 48000 / 30.
Effect::SceneFacts sceneFacts(const Edit::Scene&) { return {30, 1, 1, 100}; }

class AudioFunction : public ScriptHost, public ::testing::WithParamInterface<std::string> {
protected:
    // The cache service is handed input and ini, so both must exist before the body acquires it.
    // Members are built first, and ini, being a reference, has to be bound in the initialiser
    // list.
    AudioFunction() : ini(Setting::MainIni::acquire()) {
        System::Service<Cache::CacheService>::acquire(input, ini, nullptr, Cache::SceneFrames{});
        object->layer = 0;
        object->start = 0;
        scene.audioRate = 48000;
        context.object = object;
        context.scene = &scene;
        context.facts = model.facts();
        // Frame 3 lies well within the two seconds of sound. As the sound is constant, the
        // expected sample values do not depend on the position.
        context.frame = 3;
        context.time = 3;
    }
    ~AudioFunction() override {
        // Released in the reverse order of acquiring: the cache goes while ini is still held and
        // before the member input is destroyed.
        System::Service<Cache::CacheService>::release();
        Setting::MainIni::release();
    }

    // What the code records, run by a script in the folder "/snd".
    std::vector<std::string> inFolder(const std::string& code) {
        // Cleared first so that a test calling this several times sees only the latest run; the
        // result is returned as a copy.
        recorded().clear();
        // SteadySound knows full paths only, so "steady.wav" opens only when it is joined to this
        // folder as "/snd/steady.wav".
        run(*script(GetParam(), {}, "/snd"), code);
        return recorded();
    }

    SteadySound input;
    System::IniFile& ini;
    TestFacts::Model model{&objectFrames, nullptr, &sceneFacts};
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Edit::Scene scene{1, 1};
};

INSTANTIATE_TEST_SUITE_P(BothEngines, AudioFunction, ::testing::ValuesIn(engines));

TEST_P(AudioFunction, TheFramesSamplesOfAFileBesideTheScript) {
    // 48000 samples a second at 30 frames a second: 1600 a frame, (L + R) x 32768 each.
    EXPECT_EQ(inFolder(R"(local n, rate, t = obj.getaudio(nil, "steady.wav", "pcm")
record(n .. " " .. rate .. " " .. #t .. " " .. t[1] .. " " .. t[1600]))"),
              std::vector<std::string>{"1600 48000 1600 24576 24576"});
    // The fourth argument cuts the frame's 1600 samples to 100. The single channel is added twice:
    // (0.25 + 0.25) x 32768 = 16384.
    EXPECT_EQ(inFolder(R"(local n, rate, t = obj.getaudio(nil, "/snd/mono.wav", "pcm", 100)
record(n .. " " .. #t .. " " .. t[100]))"),
              std::vector<std::string>{"100 100 16384"})
        << "an absolute path; one channel counts as both";
    // select(2, ...) passes on the rate and the table, and tostring uses just the rate. The
    // Fourier transform gives 1024 values although 5 were asked for.
    EXPECT_EQ(inFolder(R"(record(tostring(select(2, obj.getaudio(nil, "steady.wav", "spectrum", 2000))))
local n, rate, t = obj.getaudio(nil, "steady.wav", "fourier", 5)
record(n .. " " .. #t))"),
              (std::vector<std::string>{"48000", "1024 1024"}));
    // Asking for 2000 spectrum values gives 1024.
    EXPECT_EQ(inFolder(R"(record(tostring(select(1, obj.getaudio(nil, "steady.wav", "spectrum", 2000)))))"),
              std::vector<std::string>{"1024"});
}

TEST_P(AudioFunction, TheScriptsOwnTableKeepsWhatLiesBeyondTheNewValues) {
    // Each entry starts as minus its index, so an untouched one identifies itself: 1600 is the
    // last overwritten and 1601 still holds -1601. The nil in extra shows that no third value is
    // returned when the script brings its own table.
    EXPECT_EQ(inFolder(R"(local t = {} for i = 1, 5000 do t[i] = -i end
local n, rate, extra = obj.getaudio(t, "steady.wav", "pcm")
record(n .. " " .. rate .. " " .. tostring(extra) .. " " .. t[1600] .. " " .. t[1601] .. " " .. t[5000]))"),
              std::vector<std::string>{"1600 48000 nil 24576 -1601 -5000"});
}

TEST_P(AudioFunction, NothingToGiveGivesNoValues) {
    // select('#') counts the returned values, so it tells no values ("0") from a returned nil
    // ("1"). The placeholder avoids calling front() on an empty vector if nothing was recorded.
    const auto count = [&](const std::string& call) {
        const auto got = inFolder("record(tostring(select('#', " + call + ")))");
        return got.empty() ? std::string("<nothing>") : got.front();
    };
    // The file opens here; the requested count of 0 alone leads to no values.
    EXPECT_EQ(count(R"(obj.getaudio(nil, "steady.wav", "pcm", 0))"), "0");
    EXPECT_EQ(count(R"(obj.getaudio(nil, "missing.wav", "pcm"))"), "0");
    EXPECT_EQ(count(R"(obj.getaudio({}, "missing.wav", "pcm"))"), "0");
    // A first argument that is no table fails before anything is read or stored.
    try {
        // The file name and the kind are valid, so the error can only come from the first
        // argument.
        inFolder(R"(obj.getaudio("text", "steady.wav", "pcm"))");
        ADD_FAILURE() << "ran";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("bad argument #1 to 'getaudio' (table expected, got string)"),
                  std::string::npos)
            << error.what();
    }
}

} // namespace
