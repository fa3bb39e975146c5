// The hooks as the editor's own start-up installs them, seen from inside the process.
#include "app/program_wiring.h"
#include "foundation/log.h"
#include "foundation/logger.h"
#include "foundation/service.h"
#include "foundation/thread_priority.h"
#include "model/edit_service.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/scene.h"
#include "tests/app/every_effect_project.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/captured_log.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace X = TestSupport::X;

class ProgramWiring : public X::DisplayTest {};

// Looks at the list of hooks three times: before any program exists, for the names; while one
// runs, for what is filled; and after it has gone, for what was let go.
TEST_F(ProgramWiring, EveryHookOfAnExistingSubsystemIsInstalled) {
    // Each hook registers itself where it is declared; one of every layer shows that the
    // registrations of each library reach the list.
    std::set<std::string> listed;
    for (const auto& hook : App::describeHooks()) listed.insert(hook.name);
    for (const char* name :
         {"Menu::setMenuSettingStore", "Effect::setFigureRenderer", "Effect::setMediaFileFilters",
          "Resource::setSceneSizeSource", "Edit::EffectRegistry::setCurrent", "Edit::EditSeams::keyHolder",
          "Cache::setInputSource", "Plugin::setSaverDialogs", "Plugin::OutputService::Seams",
          "Render::PlayerSeams::refreshCursor", "Window::WindowMouseService::Seams::executeShortcut",
          "Translate::TranslateService::setPlaybackStopper", "System::MessageBox::install", "System::Log::setSink",
          "System::Process::setPriorityProvider", "Ffmpeg::setLogSink", "System::setQuietExit",
          "System::setStopPlaybackHandler", "Control::setSliderMoveSettingsProvider"})
        EXPECT_TRUE(listed.contains(name)) << name;
    {
        // The inner block bounds the program's life: its destructor has run before the last loop
        // reads the hooks again.
        TestSupport::InProcessProgram program;
        // Filled is every hook whose subsystem the program's start-up steps build; the awaited ones
        // keep their empty answer. Those of the entry itself are not filled by the steps.
        for (const auto& hook : App::describeHooks()) {
            if (hook.aroundStartup) continue;
            // The equality checks both directions: a hook left empty without being marked as
            // awaited fails, and so does one still marked as awaited although something now fills
            // it. The mark has to go when its subsystem arrives.
            EXPECT_EQ(hook.installed, !hook.awaited) << hook.name << " (" << hook.filledBy << ")";
        }
    }
    // Released in reverse: nothing points into services that are gone.
    const std::set<std::string> ofServices = {"System::Log::setSink", "System::Process::setPriorityProvider",
                                              "Ffmpeg::setLogSink"};
    // The list is asked for anew, since the earlier answers describe the running program. The
    // check covers the Effect and Cache hooks and the three named above; other hooks may stay
    // installed without failing here.
    for (const auto& hook : App::describeHooks())
        EXPECT_FALSE(hook.installed && (hook.name.starts_with("Effect::") || hook.name.starts_with("Cache::") ||
                                        ofServices.contains(hook.name)))
            << hook.name;
}

// The nice value a fresh thread ends up with after taking the named priority.
int niceAfter(const char* setting) {
    int nice = 0;
    // A thread of its own takes the priority, so the test's thread keeps its nice value and one
    // call does not affect the next. On Linux the nice value belongs to the thread, which is why
    // the thread id is asked about and not the process id.
    std::thread thread([&] {
        System::Process::SetThreadPriority(setting);
        errno = 0;
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    });
    // The join comes before the read, as the thread writes `nice` through a reference.
    thread.join();
    return nice;
}

TEST_F(ProgramWiring, ThreadPrioritiesComeFromTheSystemDocumentWhileTheProgramRuns) {
    const int normal = niceAfter("WorkerThreadPriority"); // no program: every priority is 0
    {
        TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
            data.write("system.conf", "[Config]\r\nWorkerThreadPriority=-1\r\n");
        });
        // The expected value comes from the same conversion the program has for -1, so the test
        // checks that the setting arrives, not which nice value it maps to.
        EXPECT_EQ(niceAfter("WorkerThreadPriority"), System::Process::niceValueForPriority(-1));
        // A name the document does not hold leaves the thread as it was without a program.
        EXPECT_EQ(niceAfter("NoSuchPriority"), normal);
    }
    // The same name that gave the value for -1 above has no effect again, which shows that the
    // provider went with the program.
    EXPECT_EQ(niceAfter("WorkerThreadPriority"), normal);
}

TEST_F(ProgramWiring, LogLinesAndFfmpegsLinesReachTheLoggerWhileTheProgramRuns) {
    // Copies the texts out, so that they can be searched after the logger's callback has returned.
    const auto viewTexts = [] {
        std::vector<std::string> texts;
        Logger::get().readViewLines([&](const std::deque<Logger::ViewLine>& lines, std::uint32_t) {
            for (const auto& line : lines) texts.push_back(line.text);
        });
        return texts;
    };
    // Looks for a part of a line, so whatever else the logger puts around the level, the source
    // and the message does not matter.
    const auto holds = [](const std::vector<std::string>& texts, const std::string& part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return text.find(part) != std::string::npos; });
    };
    {
        TestSupport::InProcessProgram program(
            [](const TestSupport::DataFolder& data) { data.write("lumora2.ini", "[Logger]\r\nViewLogLevel=1\r\n"); });
        System::Log::info("ProgramWiring", "a line of our own");
        // Sent as a warning, the line is expected below under VERBOSE with FFmpeg as its source:
        // the sink sets its own level.
        av_log(nullptr, AV_LOG_WARNING, "a line of FFmpeg's\n");
        const auto texts = viewTexts();
        EXPECT_TRUE(holds(texts, "[INFO] [ProgramWiring] a line of our own"));
        EXPECT_TRUE(holds(texts, "[VERBOSE] [FFmpeg] a line of FFmpeg's"));
    }
    EXPECT_FALSE(System::Service<Logger>::exists());
    // FFmpeg's lines no longer reach the log once the program has gone (they go to standard error).
    TestSupport::CapturedLog log;
    av_log(nullptr, AV_LOG_WARNING, "after the program\n");
    EXPECT_TRUE(log.find("VERBOSE", "FFmpeg").empty());
}

TEST_F(ProgramWiring, ASavedDefaultSettingReachesANewObject) {
    // The default lies in a file named after the effect and here holds just one item, without an
    // effect.name line.
    TestSupport::InProcessProgram program(
        [](const TestSupport::DataFolder& data) { data.write("Default/ぼかし.effect", "[Effect.0]\r\n範囲=25\r\n"); });
    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.project.getScene(0);
    auto object = scene->createObject("ぼかし", 0, 0, 59);
    const auto file = program.data().file("blur.lmp2");
    edit.project.saveProjectFile(file);
    const std::string text = TestSupport::readFile(file);
    // The result is read from the saved project: the item directly after the effect's name has to
    // carry 25, the value from the default file.
    EXPECT_NE(text.find("effect.name=ぼかし\r\n範囲=25\r\n"), std::string::npos) << text;
}

TEST_F(ProgramWiring, AnEffectAddedWithASavedDefaultHoldsOneValuePerPoint) {
    TestSupport::InProcessProgram program([](const TestSupport::DataFolder& data) {
        data.write("Default/ぼかし.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n範囲=1,2,3,直線移動,0\r\n");
    });
    auto& edit = System::Service<Edit::EditService>::get();
    auto scene = edit.project.getScene(0);
    auto object = scene->createObject("画像ファイル", 0, 0, 59);
    // The midpoints come before the effect, so it joins an object that already has three sections.
    // Frames 0 to 59 split at 20 and 40 give the points 0, 20, 40 and 59, one more than the
    // default has values for.
    object->insertMidpoint(20);
    object->insertMidpoint(40);
    object->addEffectByName("ぼかし");
    scene->flushLayers();
    const auto file = program.data().file("added.lmp2");
    edit.project.saveProjectFile(file);
    const std::string text = TestSupport::readFile(file);
    // Four points from a default of three: the added point takes the last value.
    EXPECT_NE(text.find("effect.name=ぼかし\r\n範囲=1,2,3,3,直線移動,0\r\n"), std::string::npos) << text;
    // Loading and saving once more must give the same text byte for byte, so the filled-up list of
    // four values also survives being read back.
    edit.project.loadProjectFile(file);
    edit.project.saveProjectFile(file + ".again");
    EXPECT_EQ(TestSupport::readFile(file + ".again"), text);
}

TEST_F(ProgramWiring, AMovieKeepsItsColourSpace) {
    TestSupport::InProcessProgram program;
    const auto file = program.data().path() / "every.lmp2";
    const std::string text = TestSupport::writeEveryEffectProject(file, file.string());
    // The line breaks on both sides make this match the whole line, so a longer value that merely
    // begins the same way would not pass.
    EXPECT_NE(text.find("\r\nYUV=BT.709,1\r\n"), std::string::npos);
}

} // namespace
