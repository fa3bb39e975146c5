// The preview panel of the real editor, driven from outside as a user would: a 640 × 360 scene is
// shown fitted with its aspect inside the "OutsideDisplay" colour, at "DisplayZoom" 100 exactly
// 640 × 360 pixels; a wheel notch over it shows the next frame (and the editor's resume file keeps
// the cursor there); the context menu's copy item puts the frame on the clipboard.
#include "effects/image_sources.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned red = 0xff0000, blue = 0x0000ff, outside = 0x141414; // "OutsideDisplay" of the style

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The bounding box of the pixels of that colour; none when there is none.
std::optional<Box> findColour(const std::shared_ptr<GdkPixbuf>& image, unsigned colour) {
    if (!image) return std::nullopt;
    const int width = gdk_pixbuf_get_width(image.get()), height = gdk_pixbuf_get_height(image.get());
    std::optional<Box> box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!X::near(X::pixel(image, x, y), colour, 8)) continue;
            if (!box) box = Box{x, y, x + 1, y + 1};
            box->left = std::min(box->left, x);
            box->top = std::min(box->top, y);
            box->right = std::max(box->right, x + 1);
            box->bottom = std::max(box->bottom, y + 1);
        }
    return box;
}

class Preview : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data);
        fs::create_directories(file.parent_path());
        TestSupport::InProcessProgram program;
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        scene->width = 640;
        scene->height = 360;
        scene->setFrameRate(30, 1);
        // Frame 0 red, frames 1 to 29 blue, each a background figure filling the frame.
        const auto background = [&](int start, int end, const char* colour) {
            auto object = scene->createObject("図形", 0, start, end);
            auto& figure = dynamic_cast<Effect::FigureLoad&>(*object->effects.front());
            figure.figure.fromString("背景");
            figure.color.fromString(colour);
        };
        background(0, 0, "ff0000");
        background(1, 29, "0000ff");
        scene->flushLayers();
        project.saveProjectFile(file.string());
    }

    std::unique_ptr<TestSupport::ProgramProcess> start(int zoom) {
        TestSupport::writeFile(data / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n"
                               "[Window]\r\nw=1600\r\nh=1000\r\n[Window.preview]\r\nDisplayZoom=" +
                                   std::to_string(zoom) + "\r\n");
        auto editor =
            std::make_unique<TestSupport::ProgramProcess>(data, true, std::vector<std::string>{file.string()});
        window = X::findMainWindow(editor->pid(), 30000);
        EXPECT_NE(window, 0u) << editor->errorOutput();
        EXPECT_TRUE(editor->waitForOutput("load project file : " + file.string())) << editor->errorOutput();
        return editor;
    }

    // Waits for the colour to show in a box that the check accepts; none after 15 s.
    template <typename Check>
    std::optional<Box> waitForBox(unsigned colour, Check check) {
        for (int attempt = 0; attempt < 150; ++attempt) {
            image = X::screenshot(window);
            const auto box = findColour(image, colour);
            if (box && check(*box)) return box;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

    void stop(TestSupport::ProgramProcess& editor) {
        editor.signal(SIGTERM);
        ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
        const std::string log = editor.errorOutput();
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }

    fs::path screenshots() const {
        return fs::path(TestSupport::editorPath()).parent_path().parent_path() / "screenshots";
    }

    TestSupport::TempDir temp;
    fs::path data = temp.path() / "data";
    fs::path file = temp.path() / "x" / "preview.lmp2";
    unsigned long window = 0;
    std::shared_ptr<GdkPixbuf> image;
};

TEST_F(Preview, TheFrameIsFittedWithItsAspectAndAWheelNotchShowsTheNextFrame) {
    auto editor = start(0);
    ASSERT_NE(window, 0u);
    const auto frame = waitForBox(red, [](const Box& box) { return box.width() > 100; });
    ASSERT_TRUE(frame) << editor->errorOutput();
    X::savePng(image, screenshots() / "preview_fit.png");
    // Fitted: the 16:9 frame keeps its aspect within a pixel, and the area around it is the
    // "OutsideDisplay" colour on the sides the frame does not fill.
    EXPECT_NEAR(frame->width() * 9.0 / 16.0, frame->height(), 1.5) << frame->width() << " x " << frame->height();
    const bool besides = X::near(X::pixel(image, frame->left - 2, frame->top + 10), outside, 2) &&
                         X::near(X::pixel(image, frame->right + 1, frame->top + 10), outside, 2);
    const bool aboveAndBelow = X::near(X::pixel(image, frame->left + 10, frame->top - 2), outside, 2) &&
                               X::near(X::pixel(image, frame->left + 10, frame->bottom + 1), outside, 2);
    EXPECT_TRUE(besides || aboveAndBelow) << std::hex << X::pixel(image, frame->left - 2, frame->top + 10) << " "
                                          << X::pixel(image, frame->left + 10, frame->top - 2);

    // One notch down over the frame: the cursor moves to frame 1, which is blue.
    const auto geometry = X::geometry(window);
    ASSERT_TRUE(geometry);
    X::run("xdotool mousemove " + std::to_string(geometry->x + (frame->left + frame->right) / 2) + " " +
           std::to_string(geometry->y + (frame->top + frame->bottom) / 2) + " sleep 0.2 click 5");
    const auto next = waitForBox(blue, [&](const Box& box) { return box.width() == frame->width(); });
    ASSERT_TRUE(next) << editor->errorOutput();
    EXPECT_EQ(next->height(), frame->height());
    EXPECT_FALSE(findColour(image, red));
    stop(*editor);
    EXPECT_NE(TestSupport::readFile(data / "resume.lmp2").find("cursor.frame=1"), std::string::npos);
}

TEST_F(Preview, AtZoomHundredTheFrameTakesExactlyItsPixelsAndCopiesToTheClipboard) {
    auto editor = start(100);
    ASSERT_NE(window, 0u);
    const auto frame = waitForBox(red, [](const Box& box) { return box.width() > 100; });
    ASSERT_TRUE(frame) << editor->errorOutput();
    X::savePng(image, screenshots() / "preview_zoom100.png");
    EXPECT_EQ(frame->width(), 640);
    EXPECT_EQ(frame->height(), 360);

    // The context menu's first item that can be chosen (paste is greyed with nothing copied) is
    // "クリップボードにイメージをコピー". Opened beside the frame: over the frame the figure's area
    // would put the figure into the selection first, and the menu would offer the edit entries.
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_clear(clipboard);
    const auto geometry = X::geometry(window);
    ASSERT_TRUE(geometry);
    X::run("xdotool mousemove " + std::to_string(geometry->x + frame->left - 20) + " " +
           std::to_string(geometry->y + frame->top + 20) + " click 3");
    // The keys go to the menu once it is shown; the pointer leaves it first, so that no item is
    // chosen under it and Down takes the first one that can be.
    const auto menuDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (X::shownWindowsOfType(editor->pid(), "_NET_WM_WINDOW_TYPE_POPUP_MENU").empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), menuDeadline) << "no menu\n" << editor->errorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    X::run("xdotool mousemove 0 0 key Down key Return");
    GdkPixbuf* copied = nullptr;
    for (int attempt = 0; attempt < 100 && !copied; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        copied = gtk_clipboard_wait_for_image(clipboard);
    }
    ASSERT_TRUE(copied) << editor->errorOutput();
    EXPECT_EQ(gdk_pixbuf_get_width(copied), 640);
    EXPECT_EQ(gdk_pixbuf_get_height(copied), 360);
    const guchar* pixels = gdk_pixbuf_get_pixels(copied);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 0);
    g_object_unref(copied);
    stop(*editor);
    EXPECT_NE(TestSupport::readFile(data / "lumora2.ini").find("DisplayZoom=100"), std::string::npos);
}

} // namespace
