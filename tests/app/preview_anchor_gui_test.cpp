// The anchors of the preview in the real editor, driven from outside as a user would: dragging an
// object's area in the preview moves the object on screen and in the saved project, with Shift
// only along one axis; the clipping object's switch shows its picture at the frame's top-right
// corner, and a click on it turns the clipping objects' view off. And, through the editor's own
// start-up, the camera's axis guides pass through the focused object it governs.
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/standard_outputs.h"
#include "foundation/service.h"
#include "model/edit_service.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "render/render_service.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/render/paint_effects.h"
#include "tests/test_support.h"
#include "ui/window/window_service.h"

#include <atomic>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Scene pixels, not window pixels. The project is written with this size, and the drag test
// divides the width of the frame it finds on screen by the same number to get the preview's scale,
// so both uses must stay in step.
constexpr int anchorSceneWidth = 640;
constexpr int anchorSceneHeight = 360;
constexpr int anchorFigureSize = 100;

// The colour holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest eight. The limits
// leave room for small rounding in the drawing but shut out the smoothed, darker rim of the
// figure.
bool isFigureGreen(unsigned c) { return (c >> 8 & 0xFF) > 200 && (c >> 16 & 0xFF) < 60 && (c & 0xFF) < 60; }
bool isFrameBlack(unsigned c) { return (c >> 16 & 0xFF) < 6 && (c >> 8 & 0xFF) < 6 && (c & 0xFF) < 6; }

// With inclusive edges a width is right - left + 1, and a centre may fall between two pixels: left
// 10 and right 13 give 11.5.
struct ShownBox {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    int count = 0;
    double centreX() const { return (left + right) / 2.0; }
    double centreY() const { return (top + bottom) / 2.0; }
};

// The bounding box of the pure green pixels: the figure in the preview.
std::optional<ShownBox> findFigure(const std::shared_ptr<GdkPixbuf>& image) {
    // The polling in waitForFigure may pass a screenshot that could not be taken; it counts as no
    // figure yet.
    if (!image) return std::nullopt;
    // The box starts inside out, so the first green pixel sets all four edges at once.
    ShownBox box{1 << 30, 1 << 30, -1, -1, 0};
    const int width = gdk_pixbuf_get_width(image.get()), height = gdk_pixbuf_get_height(image.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (isFigureGreen(X::pixel(image, x, y))) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    // A few stray green pixels are no figure. The real one stays well above the limit: at a scale
    // of 0.2 a disc of size 100 is 20 pixels wide and still covers about 300 pixels.
    if (box.count < 100) return std::nullopt;
    return box;
}

// The shown frame around the figure: the run through the figure's centre row and column of black
// and of the figure's smoothed green edge (neither holds red or blue).
ShownBox findShownFrame(const std::shared_ptr<GdkPixbuf>& image, const ShownBox& figure) {
    // Green is deliberately not looked at, so the run crosses the figure's darkening rim and the
    // black beyond it alike. It ends at the first pixel whose red or blue reaches 8, which must
    // therefore be true of whatever surrounds the frame.
    const auto inside = [&](int x, int y) {
        const unsigned c = X::pixel(image, x, y);
        return (c >> 16 & 0xFF) < 8 && (c & 0xFF) < 8;
    };
    const int y = static_cast<int>(figure.centreY()), x = static_cast<int>(figure.centreX());
    const int width = gdk_pixbuf_get_width(image.get()), height = gdk_pixbuf_get_height(image.get());
    // Growing from the figure's box means only pixels outside it are tested, so whatever is drawn
    // inside the figure cannot stop the run. The count stays the figure's own and says nothing
    // about the frame.
    ShownBox frame = figure;
    while (frame.left > 0 && inside(frame.left - 1, y)) --frame.left;
    while (frame.right + 1 < width && inside(frame.right + 1, y)) ++frame.right;
    while (frame.top > 0 && inside(x, frame.top - 1)) --frame.top;
    while (frame.bottom + 1 < height && inside(x, frame.bottom + 1)) ++frame.bottom;
    return frame;
}

// The first item of that name wins. A name that is not there gives null, which a dynamic_cast
// passes on as null, so the drag test can check the item's presence and its type in one step.
Effect::EffectItem* findNamedItem(Effect::EffectBase& effect, const std::string& name) {
    for (auto* item : effect.items)
        if (item->name == name) return item;
    return nullptr;
}

// The tests call writeProject, then start, then waitForFigure. start sets the window and geometry
// that the later steps rely on, and waitForFigure leaves its last screenshot in `image`, where
// findShownFrame and saveShot pick it up.
class PreviewAnchors : public X::DisplayTest {
protected:
    // A green figure at the frame's centre on layer 0; with `clipped`, a smaller one below it on
    // layer 1 that the first clips.
    void writeProject(bool clipped) {
        fs::create_directories(data);
        fs::create_directories(file.parent_path());
        // Brings up the effect registry that the lookup below needs. It lives only until this
        // method returns, so it is gone before start() launches the separate editor process on the
        // same project.
        TestSupport::InProcessProgram program;
        auto* registry = Edit::EffectRegistry::current();
        ASSERT_TRUE(registry);
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        scene->width = anchorSceneWidth;
        scene->height = anchorSceneHeight;
        // The first effect of the new object is the figure itself, which carries colour and size;
        // the position belongs to the last one, where the drag test reads it. The object is
        // returned so that the caller can set more on it.
        const auto figure = [&](int layer, int size, const char* colour) {
            auto object = scene->addObject(layer, 0, 99);
            object->setEffectByDefine(registry->findEffect("図形"));
            auto& source = *object->effects.front();
            findNamedItem(source, "色")->fromString(colour);
            findNamedItem(source, "サイズ")->fromString(std::to_string(size));
            return object;
        };
        figure(0, anchorFigureSize, "00ff00");
        // Magenta has no green, so findFigure never counts it. At size 40 against 100, with both
        // at the same place, it cannot cover the outer edge of the green figure either, and the
        // measured box stays that of the first figure.
        if (clipped) figure(1, 40, "ff00ff")->clipping = true;
        scene->flushLayers();
        project.saveProjectFile(file.string());
    }

    // Failures here are only noted, since a method that returns a value cannot use the ASSERT
    // macros. Each test therefore checks `window` itself before going on.
    std::unique_ptr<TestSupport::ProgramProcess> start() {
        // EditResume=1 belongs to the resume.lmp2 in the data folder, from which the drag test
        // reads the moved object after the editor has ended.
        TestSupport::writeFile(data / "lumora2.ini",
                               "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\nEditResume=1\r\n");
        auto editor =
            std::make_unique<TestSupport::ProgramProcess>(data, true, std::vector<std::string>{file.string()});
        window = X::findMainWindow(editor->pid(), 30000);
        EXPECT_NE(window, 0u) << editor->errorOutput();
        EXPECT_TRUE(editor->waitForOutput("load project file : " + file.string())) << editor->errorOutput();
        geometry = X::geometry(window).value_or(X::Geometry{});
        return editor;
    }

    // Waits until the figure shows, not centred at `notX`, `notY` (the place before a drag).
    std::optional<ShownBox> waitForFigure(double notX = -1, double notY = -1) {
        // The pauses alone add up to 15 s before the search is given up.
        for (int attempt = 0; attempt < 150; ++attempt) {
            image = X::screenshot(window);
            const auto box = findFigure(image);
            // A move of more than one pixel on either axis is enough. The default of -1, -1
            // accepts any figure: only a box centred on 0, 0 would be near enough to be refused,
            // and that is a single pixel, below findFigure's minimum.
            if (box && (std::abs(box->centreX() - notX) > 1 || std::abs(box->centreY() - notY) > 1)) {
                // One more look once it settled: the frames of the drag may still arrive.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                // Replaces the member too, so that the returned box and `image` come from the same
                // screenshot.
                image = X::screenshot(window);
                return findFigure(image);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

    // Presses at the point (window pixels), moves by (dx, dy) in ten steps and releases.
    void drag(double x, double y, int dx, int dy, bool shift) {
        // The pointer is moved in screen coordinates, so the window's own position is added to the
        // point measured in its screenshot.
        const int sx = geometry.x + static_cast<int>(x), sy = geometry.y + static_cast<int>(y);
        const auto at = [&](int step) {
            // Multiplying before dividing keeps the steps even and makes the last one land exactly
            // on the target: for dy = 15 step 1 gives 1, step 3 gives 4 and step 10 gives 15.
            return std::to_string(sx + dx * step / 10) + " " + std::to_string(sy + dy * step / 10);
        };
        // Shift goes down before the button and comes up after it, so it is held for the whole
        // drag, from the press to the release.
        xdotool("mousemove " + at(0) + " sleep 0.3" + (shift ? " keydown shift" : "") + " mousedown 1 sleep 0.1");
        for (int step = 1; step <= 10; ++step) xdotool("mousemove " + at(step) + " sleep 0.05");
        xdotool("sleep 0.3 mouseup 1" + std::string(shift ? " keyup shift" : "") + " sleep 0.2");
    }

    void stop(TestSupport::ProgramProcess& editor) {
        // The exit has to be waited for before the tests read the ini or resume.lmp2. If the exit
        // code is not 0, the assertion leaves this method only: the log check is skipped, but the
        // calling test goes on.
        editor.signal(SIGTERM);
        ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
        const std::string log = editor.errorOutput();
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }

    void xdotool(const std::string& arguments) { X::run("xdotool " + arguments); }
    void saveShot(const char* name) {
        // The folder sits beside the one that holds the editor's executable. What is saved is the
        // last screenshot taken, not a new one.
        X::savePng(image, fs::path(TestSupport::editorPath()).parent_path().parent_path() / "screenshots" / name);
    }

    // Must stay ahead of `data` and `file`: members are initialised in the order of their
    // declaration, and both paths are built from it.
    TestSupport::TempDir temp;
    fs::path data = temp.path() / "data";
    fs::path file = temp.path() / "x" / "anchors.lmp2";
    unsigned long window = 0;
    X::Geometry geometry;
    std::shared_ptr<GdkPixbuf> image;
};

TEST_F(PreviewAnchors, DraggingTheAreaMovesTheObjectAndShiftKeepsOneAxis) {
    writeProject(false);
    auto editor = start();
    ASSERT_NE(window, 0u);
    const auto before = waitForFigure();
    ASSERT_TRUE(before) << editor->errorOutput();
    const ShownBox frame = findShownFrame(image, *before);
    // Window pixels per scene pixel: a frame shown 480 pixels wide gives 480 / 640 = 0.75.
    const double scale = static_cast<double>(frame.right - frame.left + 1) / anchorSceneWidth;
    ASSERT_GT(scale, 0.2);
    // The scale comes from the width alone, so the height checks it independently: at 0.75 the
    // frame must be about 270 pixels high. A run that stopped early or left the frame would show
    // here.
    EXPECT_NEAR((frame.bottom - frame.top + 1) / scale, anchorSceneHeight, 3);

    // The distances are window pixels. The figure must follow the pointer one to one on screen,
    // whatever the preview's scale.
    drag(before->centreX(), before->centreY(), 60, 20, false);
    // Without the old centre the wait could return at once with the figure still in its old place.
    const auto moved = waitForFigure(before->centreX(), before->centreY());
    ASSERT_TRUE(moved) << editor->errorOutput();
    saveShot("preview_anchor_drag.png");
    EXPECT_NEAR(moved->centreX() - before->centreX(), 60, 2);
    EXPECT_NEAR(moved->centreY() - before->centreY(), 20, 2);

    // With Shift the larger movement wins: only to the right.
    drag(moved->centreX(), moved->centreY(), 40, 15, true);
    const auto locked = waitForFigure(moved->centreX(), moved->centreY());
    ASSERT_TRUE(locked) << editor->errorOutput();
    EXPECT_NEAR(locked->centreX() - moved->centreX(), 40, 2);
    EXPECT_NEAR(locked->centreY() - moved->centreY(), 0, 1);

    stop(*editor);
    // Started only after the editor has ended, to have the effects registered when the project is
    // loaded and its items are looked up by name.
    TestSupport::InProcessProgram program;
    Edit::Project project;
    project.loadProjectFile((data / "resume.lmp2").string());
    const auto& objects = project.getScene(0)->getLayerEntry(0).objects;
    ASSERT_EQ(objects.size(), 1u);
    auto& output = *objects[0]->effects.back();
    auto* x = dynamic_cast<Effect::EffectItemNumber*>(findNamedItem(output, "X"));
    auto* y = dynamic_cast<Effect::EffectItemNumber*>(findNamedItem(output, "Y"));
    ASSERT_TRUE(x && y);
    // Both drags add up to 60 + 40 = 100 window pixels to the right, but only the first one's 20
    // downwards, since Shift dropped the other 15. Divided by the scale they become scene units:
    // at 0.75 about 133.3 and 26.7.
    EXPECT_NEAR(x->getPointValue(0), 100 / scale, 2.5);
    EXPECT_NEAR(y->getPointValue(0), 20 / scale, 2.5);
}

TEST_F(PreviewAnchors, TheClippingSwitchShowsItsPictureAndAClickHidesTheClippingObjects) {
    writeProject(true);
    auto editor = start();
    ASSERT_NE(window, 0u);
    const auto figure = waitForFigure();
    ASSERT_TRUE(figure) << editor->errorOutput();
    const ShownBox frame = findShownFrame(image, *figure);
    // The docked 32 x 32 button at the frame's top-right corner, drawn over the black frame.
    const auto iconPixels = [&] {
        std::vector<unsigned> pixels;
        // Leaves out a margin of 4 pixels on each side of the button, so 24 x 24 = 576 pixels are
        // compared and its border is not. The lambda reads the member `image`, so each call looks
        // at the latest screenshot, at the place found in the first one.
        for (int y = frame.top + 4; y < frame.top + 28; ++y)
            for (int x = frame.right - 27; x <= frame.right - 4; ++x) pixels.push_back(X::pixel(image, x, y));
        return pixels;
    };
    const auto shown = iconPixels();
    const auto drawn = std::count_if(shown.begin(), shown.end(), [](unsigned c) { return !isFrameBlack(c); });
    EXPECT_GT(drawn, 40) << "no picture at the frame's corner";
    saveShot("preview_clipping_switch.png");

    // Clicks the middle of the button, then parks the pointer in the window's bottom left corner,
    // so that the later screenshots are not taken with the pointer resting on the picture.
    xdotool("mousemove " + std::to_string(geometry.x + frame.right - 16) + " " +
            std::to_string(geometry.y + frame.top + 16) + " sleep 0.3 click 1 sleep 0.3 mousemove " +
            std::to_string(geometry.x + 5) + " " + std::to_string(geometry.y + geometry.height - 5));
    bool changed = false;
    for (int attempt = 0; attempt < 100 && !changed; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        image = X::screenshot(window);
        // A failed screenshot must be ruled out first, because iconPixels reads the image without
        // checking it.
        changed = image && iconPixels() != shown;
    }
    EXPECT_TRUE(changed) << "the switch's picture stayed";
    stop(*editor);
    const std::string ini = TestSupport::readFile(data / "lumora2.ini");
    EXPECT_NE(ini.find("VisibleClippingObject=0"), std::string::npos) << ini;
}

class PreviewCameraGuides : public X::DisplayTest {};

TEST_F(PreviewCameraGuides, TheAxisGuidesPassThroughTheFocusedObjectUnderTheCamera) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    std::shared_ptr<Edit::Object> object;
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        ASSERT_TRUE(scene->createObject("カメラ制御", 0, 0, 59));
        auto output = std::make_shared<Effect::VideoOutput>();
        object = scene->addObject(1, 0, 59);
        object->effects = {std::make_shared<PaintTest::ColourSource>(8, 8, PaintTest::Rgba{1, 0, 0, 1}), output};
        // The frame's centre is 32, 24. Moved 10 to the right, the 8 x 8 block is centred on
        // column 42 and row 24, which gives the ranges noted below.
        output->x.setPointValue(10, 0);
        scene->flushLayers();
        edit.endUpdateSection(section);
    }
    Render::RenderInstance render;
    // With the grid off, only the guides can colour the sampled pixels outside the block.
    std::atomic_ref<int>(Render::RenderService::get().video.settings.cameraGrid).store(0);
    // The block lies at x 38 to 45, y 20 to 27; the guides along x and y through its centre cross
    // the empty frame at row 24 and column 42.
    const auto guideAlpha = [&](const std::shared_ptr<Edit::Object>& focus) {
        edit.getCurrentScene()->focusObject = focus;
        const auto frame = PaintTest::renderFrame(render.renderService.video, Render::RenderTaskType::Preview);
        EXPECT_TRUE(frame.image);
        if (!frame.image) return std::array<float, 2>{};
        // Both points lie on a guide but clear of the block: column 4 on row 24 for the one along
        // x, row 4 on column 42 for the one along y. Only their alpha is compared.
        return std::array<float, 2>{PaintTest::pixelAt(*frame.image, 4, 24)[3],
                                    PaintTest::pixelAt(*frame.image, 42, 4)[3]};
    };
    // The same pixels without a focused object must be fully transparent, which shows that the
    // alpha found afterwards comes from the focus.
    const auto none = guideAlpha(nullptr);
    EXPECT_EQ(none[0], 0.0f);
    EXPECT_EQ(none[1], 0.0f);
    const auto focused = guideAlpha(object);
    EXPECT_GT(focused[0], 0.1f);
    EXPECT_GT(focused[1], 0.1f);
}

TEST_F(PreviewCameraGuides, TheCameraButtonIsGreenInTheCamerasViewAndGreyInTheFreeView) {
    TestSupport::InProcessProgram program;
    auto& edit = System::Service<Edit::EditService>::get();
    {
        Edit::UpdateSection section;
        edit.beginUpdateSection(section);
        auto scene = edit.getCurrentScene();
        scene->width = 64;
        scene->height = 48;
        ASSERT_TRUE(scene->createObject("カメラ制御", 0, 0, 59));
        scene->flushLayers();
        edit.endUpdateSection(section);
    }
    Render::RenderInstance render;
    auto& settings = Render::RenderService::get().video.settings;
    const auto button = [&](bool freeView) {
        std::atomic_ref<int>(settings.cameraFreeView).store(freeView ? 1 : 0);
        cairo_surface_t* icon = nullptr;
        // The callback gets the anchors of the rendered preview, among which the camera's button
        // is found by kind and index. If there is none, the icon stays null.
        PaintTest::renderFrame(render.renderService.video, Render::RenderTaskType::Preview, 0,
                               [&](Anchor::AnchorList& anchors) {
                                   for (const auto& item : anchors)
                                       if (item.kind == Anchor::Kind::Handler && item.index == Anchor::cameraViewIndex)
                                           icon = item.icon;
                               });
        return icon;
    };
    auto& bitmaps = Window::WindowService::get().bitmaps();
    // Compares the surface pointers, not their pixels: the anchor must use the window service's
    // own bitmap.
    EXPECT_EQ(button(false), bitmaps[0]); // green
    EXPECT_EQ(button(true), bitmaps[2]); // grey
    // The settings belong to the render service, not to this test, so the free view is switched
    // off again.
    std::atomic_ref<int>(settings.cameraFreeView).store(0);
}

} // namespace
