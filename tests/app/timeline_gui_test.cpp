// The timeline panel of the real editor, driven from outside as a user would: a project opened from
// the command line shows its object in the panel, a mouse drag moves it, a click on a layer header
// hides the layer, and the editor's resume file keeps what the mouse did.
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "effects/movie_sources.h"
#include "model/effect_registry.h"
#include "model/layer.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/timeline_bars.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

using TestSupport::Bar;
using TestSupport::bluish;
using TestSupport::findBar;

class Timeline : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data);
        fs::create_directories(file.parent_path());
        TestSupport::saveFigureProject(file, 99);
    }

    // The editor on the project, with its resume file written at the end.
    // A click does not focus the object, so that no focus outline touches its edges on screen.
    std::unique_ptr<TestSupport::ProgramProcess> start(const std::string& editSettings = {}) {
        TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n"
                                                     "EditResume=1\r\nSingleClickFocusLayerObject=0\r\n" +
                                                         editSettings);
        auto editor =
            std::make_unique<TestSupport::ProgramProcess>(data, true, std::vector<std::string>{file.string()});
        window = X::findMainWindow(editor->pid(), 30000);
        EXPECT_NE(window, 0u) << editor->errorOutput();
        EXPECT_TRUE(editor->waitForOutput("load project file : " + file.string())) << editor->errorOutput();
        return editor;
    }

    // Waits for the panel to show a bar of that length; none after 10 s.
    // The bar once it ends at `right` (any place when -1); the last one seen after 10 s.
    std::optional<Bar> waitForBar(int minimum, int maximum, int right = -1) {
        std::optional<Bar> bar;
        for (int attempt = 0; attempt < 100; ++attempt) {
            image = X::screenshot(window);
            if (auto seen = findBar(image, minimum, maximum)) {
                bar = seen;
                if (right == -1 || bar->right == right) return bar;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return right == -1 ? std::nullopt : bar;
    }

    // The scene read back from the resume file the editor wrote at its end.
    std::shared_ptr<Edit::Scene> resumedScene(Edit::Project& project) {
        const fs::path resume = data / "resume.lmp2";
        EXPECT_TRUE(fs::exists(resume));
        project.loadProjectFile(resume.string());
        return project.getScene(0);
    }

    void xdotool(const std::string& arguments) { X::run("xdotool " + arguments); }

    TestSupport::TempDir temp;
    fs::path data = temp.path() / "data";
    fs::path file = temp.path() / "x" / "timeline.lmp2";
    unsigned long window = 0;
    std::shared_ptr<GdkPixbuf> image;
};

TEST_F(Timeline, AMouseDragMovesTheObjectOnScreenAndInTheSavedProject) {
    auto editor = start();
    ASSERT_NE(window, 0u);
    const auto geometry = X::geometry(window);
    ASSERT_TRUE(geometry);
    // At one pixel per frame the object of frames 0 to 99 is 100 pixels wide.
    const auto before = waitForBar(95, 105);
    ASSERT_TRUE(before) << editor->errorOutput();
    X::savePng(image, temp.path() / "before.png");
    const int x = geometry->x + before->left + 50;
    const int y = geometry->y + before->top + 8;
    xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 mousedown 1");
    for (int step = 1; step <= 10; ++step) {
        xdotool("mousemove " + std::to_string(x + step * 20) + " " + std::to_string(y) + " sleep 0.05");
    }
    xdotool("sleep 0.2 mouseup 1");
    // The bar follows the pointer while it moves; a loaded editor may still be catching up.
    const auto after = waitForBar(95, 105, before->right + 200);
    ASSERT_TRUE(after) << editor->errorOutput();
    X::savePng(image, fs::path(TestSupport::editorPath()).parent_path().parent_path() / "screenshots" /
                          "timeline_after_drag.png");
    // The cursor line at frame 0 crosses the first column before the move: the right edges compare.
    EXPECT_EQ(after->right - before->right, 200);
    EXPECT_EQ(after->top, before->top);
    // A wheel turn up with Ctrl zooms in one level: the object grows from 100 to 150 pixels.
    xdotool("mousemove " + std::to_string(geometry->x + after->left + 10) + " " + std::to_string(y) +
            " keydown ctrl click 4 keyup ctrl");
    const auto zoomed = waitForBar(145, 155);
    ASSERT_TRUE(zoomed) << editor->errorOutput();

    editor->signal(SIGTERM);
    ASSERT_EQ(editor->wait(30000), 0) << editor->errorOutput();
    const std::string log = editor->errorOutput();
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    TestSupport::InProcessProgram program;
    Edit::Project project;
    const auto scene = resumedScene(project);
    const auto& entry = scene->getLayerEntry(0);
    ASSERT_EQ(entry.objects.size(), 1u);
    EXPECT_EQ(entry.objects[0]->start, 200);
    EXPECT_EQ(entry.objects[0]->end, 299);
    EXPECT_EQ(scene->zoom.get(), 15000);
}

TEST_F(Timeline, AClickOnALayerHeaderHidesTheLayerAndItsRowTurnsGrey) {
    auto editor = start();
    ASSERT_NE(window, 0u);
    const auto geometry = X::geometry(window);
    ASSERT_TRUE(geometry);
    const auto bar = waitForBar(95, 105);
    ASSERT_TRUE(bar) << editor->errorOutput();
    // Bodies start 6 pixels below the row's top; above them the row shows its background. The
    // header row of layer 0 is left of the object area at the same height.
    const int rowY = bar->top - 3;
    const unsigned disabled = 0x1a1a1a; // "LayerDisable" of the program's style
    EXPECT_FALSE(X::near(X::pixel(image, bar->left + 50, rowY), disabled, 2));
    // The pointer leaves the header afterwards, so that the row is not painted as hovered.
    xdotool("mousemove " + std::to_string(geometry->x + bar->left - 40) + " " +
            std::to_string(geometry->y + bar->top + 8) + " sleep 0.2 click 1 sleep 0.2 mousemove " +
            std::to_string(geometry->x + geometry->width / 2) + " " +
            std::to_string(geometry->y + geometry->height - 5));
    bool grey = false;
    for (int attempt = 0; attempt < 50 && !grey; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        image = X::screenshot(window);
        grey = image && X::near(X::pixel(image, bar->left + 50, rowY), disabled, 2);
    }
    EXPECT_TRUE(grey) << std::hex << X::pixel(image, bar->left + 50, rowY);
    editor->signal(SIGTERM);
    ASSERT_EQ(editor->wait(30000), 0) << editor->errorOutput();
    EXPECT_NE(TestSupport::readFile(data / "resume.lmp2").find("hide=1"), std::string::npos);
}

// The widest band of adjacent columns of the image each holding a vertical run of at least `run`
// waveform pixels: the first "ObjectWaveform" colour (white at 0xa0) over the audio body's orange,
// far lighter than the body. Lone columns elsewhere (the icons of other panels) do not count.
int waveColumns(const std::shared_ptr<GdkPixbuf>& image, int run) {
    if (!image) return 0;
    const int width = gdk_pixbuf_get_width(image.get());
    const int height = gdk_pixbuf_get_height(image.get());
    int columns = 0;
    int widest = 0;
    for (int x = 0; x < width; ++x) {
        int length = 0;
        int longest = 0;
        for (int y = 0; y < height; ++y) {
            const unsigned c = X::pixel(image, x, y);
            const bool wave =
                (c >> 16 & 0xFF) > 0xC8 && (c >> 8 & 0xFF) > 0xA8 && (c & 0xFF) > 0x88 && (c >> 16 & 0xFF) < 0xF0;
            length = wave ? length + 1 : 0;
            longest = std::max(longest, length);
        }
        columns = longest >= run ? columns + 1 : 0;
        widest = std::max(widest, columns);
    }
    return widest;
}

TEST_F(Timeline, AnAudioObjectsRowShowsItsWaveformOnceTheCacheHasComputedIt) {
    // A loud square wave over four seconds: every column's levels span nearly the body's height.
    const std::string tone = TestSupport::makeWave("timeline_square.wav", "pcm_s16le", 48000, 4.0,
                                                   "0.95*sgn(sin(2*PI*50*t))|0.95*sgn(sin(2*PI*50*t))")
                                 .string();
    {
        TestSupport::InProcessProgram program;
        auto* registry = Edit::EffectRegistry::current();
        ASSERT_TRUE(registry);
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        auto sound = scene->addObject(0, 0, 99);
        sound->setEffectByDefine(registry->findEffect("音声ファイル"));
        dynamic_cast<Effect::AudioLoad&>(*sound->effects.front()).fileItem.setFilePath(tone);
        scene->flushLayers();
        project.saveProjectFile(file.string());
    }
    // The name gives way to the waveform, which then takes the first colour.
    auto editor = start("HideObjectNameWaveform=1\r\n");
    ASSERT_NE(window, 0u);
    int columns = 0;
    for (int attempt = 0; attempt < 150 && columns < 60; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        image = X::screenshot(window);
        columns = waveColumns(image, 12);
    }
    X::savePng(image, fs::path(TestSupport::editorPath()).parent_path().parent_path() / "screenshots" /
                          "timeline_waveform.png");
    // The object is 100 pixels wide; its columns stop two pixels short of its right edge.
    EXPECT_GE(columns, 60) << editor->errorOutput();
    EXPECT_LE(columns, 100);
    editor->signal(SIGTERM);
    ASSERT_EQ(editor->wait(30000), 0) << editor->errorOutput();
    EXPECT_EQ(editor->errorOutput().find("[ERROR]"), std::string::npos) << editor->errorOutput();
}

// The keyboard path to an entry of the object menu: its place among the menu's top items (label
// folders stand where their first entry is), then its place inside its folder, or -1.
std::pair<int, int> objectMenuPath(const std::string& name) {
    std::vector<std::string> top;
    std::unordered_map<std::string, int> folderSize;
    for (auto* entry : Effect::EffectService::get().getEffectList(Effect::EffectRole::ObjectMenu,
                                                                  Effect::EffectMedia::Any, Effect::EffectMedia::Any)) {
        if (entry->hide != 0) continue;
        const std::string key = entry->label.empty() ? "#" + entry->getName() : "/" + entry->label;
        if (std::find(top.begin(), top.end(), key) == top.end()) top.push_back(key);
        const int inFolder = entry->label.empty() ? -1 : folderSize[entry->label]++;
        if (entry->getName() == name) {
            const auto at = std::find(top.begin(), top.end(), key) - top.begin();
            return {static_cast<int>(at), inFolder};
        }
    }
    return {-1, -1};
}

TEST_F(Timeline, ARightClickOnEmptySpaceAddsAFigureFromThePickMenuAtThatLayerAndFrame) {
    std::pair<int, int> path;
    {
        TestSupport::InProcessProgram program;
        path = objectMenuPath("図形");
    }
    ASSERT_GE(path.first, 0);
    auto editor = start();
    ASSERT_NE(window, 0u);
    const auto geometry = X::geometry(window);
    ASSERT_TRUE(geometry);
    const auto bar = waitForBar(95, 105);
    ASSERT_TRUE(bar) << editor->errorOutput();
    // Layer 2 at frame 300: one pixel a frame from the object's left edge (the bar found starts one
    // pixel right of it, past the cursor line at frame 0), rows 26 pixels high (the body starts 6
    // below its row's top); nothing within snapping reach.
    const int x = geometry->x + bar->left - 1 + 300;
    const int y = geometry->y + bar->top - 6 + 2 * 26 + 13;
    std::string keys = "Down Right";
    for (int k = 0; k < path.first; ++k) keys += " Down";
    if (path.second >= 0) {
        keys += " Right";
        for (int k = 0; k < path.second; ++k) keys += " Down";
    }
    xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 3 sleep 0.8");
    xdotool("key --delay 150 " + keys + " Return");
    // The new figure shows as a second bar of the default length on screen.
    bool placed = false;
    for (int attempt = 0; attempt < 50 && !placed; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        image = X::screenshot(window);
        const int row = bar->top + 2 * 26 + 4;
        placed = image && bluish(X::pixel(image, bar->left + 305, row));
    }
    X::savePng(image, fs::path(TestSupport::editorPath()).parent_path().parent_path() / "screenshots" /
                          "timeline_context_add.png");
    EXPECT_TRUE(placed) << editor->errorOutput();
    editor->signal(SIGTERM);
    ASSERT_EQ(editor->wait(30000), 0) << editor->errorOutput();
    EXPECT_NE(editor->errorOutput().find("create object [図形] layer=2 frame=300"), std::string::npos)
        << editor->errorOutput();
    TestSupport::InProcessProgram program;
    Edit::Project project;
    const auto scene = resumedScene(project);
    const auto& entry = scene->getLayerEntry(2);
    ASSERT_EQ(entry.objects.size(), 1u);
    EXPECT_EQ(entry.objects[0]->start, 300);
    ASSERT_FALSE(entry.objects[0]->effects.empty());
    EXPECT_EQ(std::string(entry.objects[0]->effects.front()->name), "図形");
}

TEST_F(Timeline, CtrlZUndoesALayerHideAndCtrlShiftZRedoesIt) {
    auto editor = start();
    ASSERT_NE(window, 0u);
    const auto geometry = X::geometry(window);
    ASSERT_TRUE(geometry);
    const auto bar = waitForBar(95, 105);
    ASSERT_TRUE(bar) << editor->errorOutput();
    const int rowY = bar->top - 3;
    const unsigned disabled = 0x1a1a1a; // "LayerDisable" of the program's style
    const auto rowTurns = [&](bool grey) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            image = X::screenshot(window);
            if (image && X::near(X::pixel(image, bar->left + 50, rowY), disabled, 2) == grey) return true;
        }
        return false;
    };
    const std::string away =
        std::to_string(geometry->x + geometry->width / 2) + " " + std::to_string(geometry->y + geometry->height - 5);
    xdotool("mousemove " + std::to_string(geometry->x + bar->left - 40) + " " +
            std::to_string(geometry->y + bar->top + 8) + " sleep 0.2 click 1 sleep 0.2 mousemove " + away);
    ASSERT_TRUE(rowTurns(true));
    xdotool("key ctrl+z");
    EXPECT_TRUE(rowTurns(false)) << std::hex << X::pixel(image, bar->left + 50, rowY);
    xdotool("key ctrl+shift+z");
    EXPECT_TRUE(rowTurns(true)) << std::hex << X::pixel(image, bar->left + 50, rowY);
    editor->signal(SIGTERM);
    ASSERT_EQ(editor->wait(30000), 0) << editor->errorOutput();
    const std::string log = editor->errorOutput();
    EXPECT_NE(log.find("Undo: "), std::string::npos) << log;
    EXPECT_NE(log.find("Redo: "), std::string::npos) << log;
    EXPECT_NE(TestSupport::readFile(data / "resume.lmp2").find("hide=1"), std::string::npos);
}

TEST_F(Timeline, CtrlShiftSAsksForANameAndSavesTheProjectUnderItWithItsExtension) {
    auto editor = start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitForBar(95, 105)) << editor->errorOutput();
    // The chooser opens in the project's folder with the name field focused.
    xdotool("key ctrl+shift+s sleep 1.5 key ctrl+a sleep 0.2 type --delay 50 copied");
    xdotool("sleep 0.3 key Return");
    const fs::path saved = file.parent_path() / "copied.lmp2";
    for (int attempt = 0; attempt < 100 && !fs::exists(saved); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(saved)) << editor->errorOutput();
    editor->signal(SIGTERM);
    ASSERT_EQ(editor->wait(30000), 0) << editor->errorOutput();
    if (fs::exists(saved)) {
        TestSupport::InProcessProgram program;
        Edit::Project project;
        project.loadProjectFile(saved.string());
        EXPECT_EQ(project.getScene(0)->getLayerEntry(0).objects.size(), 1u);
    }
}

} // namespace
