// The whole editor with its project open and a file dragged onto its window from another program.
#include "tests/app/program_process.h"
#include "tests/app/timeline_bars.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::ProgramProcess;
namespace X = TestSupport::X;
namespace fs = std::filesystem;

// The drag source beside the editor's window; what it says is read at the end.
class DragSource {
public:
    explicit DragSource(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{LUMORA2_DRAG_SOURCE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<gchar*> raw;
        for (auto& argument : argv) raw.push_back(argument.data());
        raw.push_back(nullptr);
        GPid pid = 0;
        if (g_spawn_async_with_pipes(nullptr, raw.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                     nullptr, &out_, nullptr, nullptr))
            pid_ = pid;
        if (out_ >= 0) fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    }
    ~DragSource() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    // Waits until the source said the line; false after the time.
    bool waitFor(const std::string& line, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (output().find(line + "\n") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    const std::string& output() {
        char buffer[256];
        ssize_t n = 0;
        while (out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) > 0) said_.append(buffer, std::size_t(n));
        return said_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string said_;
};

// The drag from the source right of the window to the screen point, let go there. With `taken`, the
// button stays down until the editor has answered that it takes the file (it asks its readers
// first, which a loaded machine makes slow); a user waits for that answer too.
void dragTo(int x, int y, DragSource* taken = nullptr) {
    const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    X::run("xdotool mousemove 1550 150 sleep 0.2 mousedown 1 sleep 0.1 mousemove 1560 160 sleep 0.1 mousemove 1575 170 "
           "sleep 0.2 mousemove 1300 300 sleep 0.3 mousemove " +
           at(x, y) + " sleep 0.4 mousemove " + at(x + 3, y + 3) + " sleep 0.4");
    if (taken) {
        EXPECT_TRUE(taken->waitFor("action 2", 10000)) << taken->output();
    }
    X::run("xdotool mouseup 1");
}

// To the window's middle (the preview).
void dragToMiddle(const X::Geometry& place, DragSource* taken = nullptr) {
    dragTo(place.x + place.width / 2, place.y + place.height / 2, taken);
}

// To an empty row of the timeline, below the bar of the figure of frames 0 to 29; false when the
// bar does not show.
bool dragToTimeline(unsigned long window, const X::Geometry& place, DragSource* taken = nullptr) {
    std::optional<TestSupport::Bar> bar;
    for (int attempt = 0; attempt < 100 && !bar; ++attempt) {
        bar = TestSupport::findBar(X::screenshot(window), 25, 35);
        if (!bar) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!bar) return false;
    dragTo(place.x + bar->left + 200, place.y + bar->top + 60, taken);
    return true;
}

// A project with a figure object on its first layer.
fs::path writeFigureProject(const fs::path& folder) {
    const fs::path project = folder / "p" / "figure.lmp2";
    fs::create_directories(project.parent_path());
    TestSupport::writeFile(project, "[project]\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\n"
                                    "video.width=640\r\nvideo.height=360\r\nvideo.rate=30\r\nvideo.scale=1\r\n"
                                    "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n");
    return project;
}

class ProgramDrop : public X::DisplayTest {
protected:
    fs::path data() const { return temp.path() / "data"; }

    // The editor on a project with a figure, logging to standard error, once its start-up listens.
    void start() {
        const fs::path project = writeFigureProject(temp.path());
        TestSupport::writeFile(data() / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
        editor = std::make_unique<ProgramProcess>(data(), true, std::vector<std::string>{project.string()});
        window = X::findMainWindow(editor->pid(), 20000);
        ASSERT_NE(window, 0u) << editor->errorOutput();
        // The window maps before the start-up ends; a drag begins once the editor listens.
        ASSERT_TRUE(editor->waitForOutput("start-up ", 20000)) << editor->errorOutput();
        place = X::geometry(window);
        ASSERT_TRUE(place);
        ASSERT_LT(place->x + place->width, 1500) << "the source goes right of the window";
    }
    // The file dragged from the source beside the window; `drag` moves it and lets go. What the source
    // said by its end.
    std::string dragFile(const fs::path& file, const std::function<void(DragSource&)>& drag) {
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        EXPECT_TRUE(uri);
        if (!uri) return {};
        DragSource source({"1500", "100", "uris", uri});
        g_free(uri);
        EXPECT_TRUE(source.waitFor("ready", 10000)) << source.output();
        drag(source);
        EXPECT_TRUE(source.waitFor("end", 10000)) << source.output();
        return source.output();
    }

    TestSupport::TempDir temp;
    std::unique_ptr<ProgramProcess> editor;
    unsigned long window = 0;
    std::optional<X::Geometry> place;
};

// A file no reader takes (a kind nothing knows, movies the readers' extensions leave out), let go on
// a row of the timeline or on the preview.
struct Refused {
    const char* file;
    bool onTimeline;
};

class RefusedDrop : public ProgramDrop, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedDrop, IsRefusedWhileDraggedSaysWhyWhenLetGoAndTheEditorExitsNormally) {
    const fs::path dropped = temp.path() / GetParam().file;
    TestSupport::writeFile(dropped, "not looked at");
    start();
    if (HasFatalFailure()) return;
    const std::string said = dragFile(dropped, [&](DragSource&) {
        if (GetParam().onTimeline)
            EXPECT_TRUE(dragToTimeline(window, *place)) << editor->errorOutput();
        else
            dragToMiddle(*place);
    });
    // No panel takes such a file: the source was told no-drop throughout and the drag failed.
    EXPECT_EQ(said.find("action 2\n"), std::string::npos) << said;
    EXPECT_NE(said.find("failed"), std::string::npos) << said;
    // The editor's drop target did hear of it.
    EXPECT_TRUE(editor->waitForOutput("a drag of 1 file(s) ended; dropped: no, taken: no.", 5000))
        << editor->errorOutput();
    // Let go there, the file is refused with its reason, as a drop the readers refuse is.
    const unsigned long box = X::findBoxBeside(editor->pid(), window, 10000);
    EXPECT_NE(box, 0u) << editor->errorOutput();
    EXPECT_NE(editor->errorOutput().find("このファイルには対応していません"), std::string::npos)
        << editor->errorOutput();
    if (box) X::requestClose(box);

    X::requestClose(window);
    EXPECT_EQ(editor->wait(20000), 0) << editor->errorOutput();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedDrop,
                         ::testing::Values(Refused{"clip.mkv", true}, Refused{"clip.mov", true},
                                           Refused{"clip.unknownkind", true}, Refused{"clip.unknownkind", false}));

TEST_F(ProgramDrop, ASoundDraggedOntoTheTimelineBecomesASoundObjectWithoutAnError) {
    const fs::path dropped = TestSupport::makeWave("program_drop.wav", "pcm_s16le", 48000, 1.0);
    start();
    if (HasFatalFailure()) return;
    dragFile(dropped, [&](DragSource& source) {
        EXPECT_TRUE(dragToTimeline(window, *place, &source)) << editor->errorOutput();
    });
    EXPECT_TRUE(editor->waitForOutput("a drag of 1 file(s) ended; dropped: yes, taken: yes.", 5000))
        << editor->errorOutput();
    EXPECT_TRUE(editor->waitForOutput("create object [音声ファイル]", 5000)) << editor->errorOutput();
    // Asking whether the sound has video is part of the choice, not a failure.
    EXPECT_EQ(editor->errorOutput().find("[ERROR]"), std::string::npos) << editor->errorOutput();

    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(30000), 0) << editor->errorOutput();
}

TEST_F(ProgramDrop, AnImageDraggedOntoTheTimelineBecomesAnObjectThere) {
    const fs::path dropped = TestSupport::makeImage("program_drop.png", 16, 16, "rgba");
    start();
    if (HasFatalFailure()) return;
    dragFile(dropped, [&](DragSource& source) { dragToMiddle(*place, &source); });
    EXPECT_TRUE(editor->waitForOutput("a drag of 1 file(s) ended; dropped: yes, taken: yes.", 5000))
        << editor->errorOutput();
    EXPECT_TRUE(editor->waitForOutput("create object [画像ファイル]", 5000)) << editor->errorOutput();

    // The project now has changes: the end comes by signal, without the discard question.
    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(30000), 0) << editor->errorOutput();
}

} // namespace
