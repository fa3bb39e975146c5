// The preview of the real editor picks what the user sees under the pointer: an image placed over a
// full-frame movie is the object hovered wherever the image shows, also where the pointer lies
// nearer to the movie's centre than to the image's.
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/program_process.h"
#include "tests/app/x_display.h"
#include "tests/io/media_fixtures.h"
#include "tests/test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace PreviewPickGui {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

constexpr unsigned anchorHover = 0xffff80; // the style's "AnchorHover"

bool blue(unsigned colour) { return (colour & 0xFF) > 150 && (colour >> 16 & 0xFF) < 60 && (colour >> 8 & 0xFF) < 60; }

Effect::EffectItem& itemOf(Edit::Object& object, const std::string& name) {
    for (const auto& effect : object.effects)
        for (auto* item : effect->items)
            if (item->name == name) return *item;
    throw std::runtime_error("no item " + name);
}

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0; // exclusive
    int bottom = 0;
};

// The bounds of the image's blue pixels on the shot; none when it does not show.
std::optional<Rect> findImage(const std::shared_ptr<GdkPixbuf>& image) {
    const int width = gdk_pixbuf_get_width(image.get());
    const int height = gdk_pixbuf_get_height(image.get());
    std::optional<Rect> found;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!blue(X::pixel(image, x, y))) continue;
            if (!found) found = Rect{x, y, x + 1, y + 1};
            found->left = std::min(found->left, x);
            found->right = std::max(found->right, x + 1);
            found->bottom = y + 1;
        }
    // A few stray pixels are no image.
    if (found && (found->right - found->left < 40 || found->bottom - found->top < 20)) return std::nullopt;
    return found;
}

// Hover outline pixels in the column band around x, between the two rows.
int outlineNear(const std::shared_ptr<GdkPixbuf>& image, int x, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int dx = -3; dx <= 3; ++dx)
            if (X::near(X::pixel(image, x + dx, y), anchorHover, 40)) ++count;
    return count;
}

class PreviewPick : public X::DisplayTest {
protected:
    void SetUp() override {
        X::DisplayTest::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(data);
        fs::create_directories(file.parent_path());
        const std::string movie =
            TestSupport::makeMedia("pick_movie.mp4", {"-f", "lavfi", "-i", "color=c=0x800000:s=1280x720:r=30:d=2",
                                                      "-c:v", "libx264", "-pix_fmt", "yuv420p"})
                .string();
        const std::string bars =
            TestSupport::makeMedia("bars.png", {"-f", "lavfi", "-i", "color=c=0x0000c0:s=640x360", "-frames:v", "1"})
                .string();
        TestSupport::InProcessProgram program;
        auto* registry = Edit::EffectRegistry::current();
        ASSERT_TRUE(registry);
        Edit::Project project;
        project.path = file.string();
        auto scene = project.getScene(0);
        scene->width = 1280;
        scene->height = 720;
        auto under = scene->addObject(0, 0, 59);
        under->setEffectByDefine(registry->findEffect("動画ファイル"));
        itemOf(*under, "ファイル").setFilePath(movie);
        auto over = scene->addObject(1, 0, 59);
        over->setEffectByDefine(registry->findEffect("画像ファイル"));
        itemOf(*over, "ファイル").setFilePath(bars);
        auto& x = dynamic_cast<Effect::EffectItemNumber&>(itemOf(*over, "X"));
        for (int i = 0; i < static_cast<int>(x.values.size()); ++i) x.setPointValue(142, i);
        scene->flushLayers();
        project.saveProjectFile(file.string());
    }

    TestSupport::TempDir temp;
    fs::path data = temp.path() / "data";
    fs::path file = temp.path() / "x" / "pick.lmp2";
};

TEST_F(PreviewPick, TheImageOverTheMovieIsHoveredWhereverItShows) {
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n[Edit]\r\nAutoBackup=0\r\n");
    TestSupport::ProgramProcess editor(data, true, {file.string()});
    const unsigned long window = X::findMainWindow(editor.pid(), 30000);
    ASSERT_NE(window, 0u) << editor.errorOutput();
    const auto place = X::geometry(window);
    ASSERT_TRUE(place);
    std::shared_ptr<GdkPixbuf> shot;
    std::optional<Rect> shown;
    const auto waitForShot = [&](const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            shot = X::screenshot(window);
            if (shot && done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(waitForShot([&] { return (shown = findImage(shot)).has_value(); })) << editor.errorOutput();
    const int middle = (shown->top + shown->bottom) / 2;
    const int band = (shown->bottom - shown->top) / 4;

    // Points from the image's left edge inwards, the first ones nearer to the movie's centre than
    // to the image's: each hovers the image, whose left edge then carries the hover outline.
    for (const int percent : {5, 20, 35, 60}) {
        SCOPED_TRACE(percent);
        const int x = shown->left + (shown->right - shown->left) * percent / 100;
        // Away first, so that each point is a new hover.
        X::run("xdotool mousemove " + std::to_string(place->x + place->width / 2) + " " +
               std::to_string(place->y + place->height - 4) + " sleep 0.3 mousemove " + std::to_string(place->x + x) +
               " " + std::to_string(place->y + middle));
        const bool imageOutlined =
            waitForShot([&] { return outlineNear(shot, shown->left, middle - band, middle + band) > band; });
        if (!imageOutlined) X::savePng(shot, temp.path() / ("pick_" + std::to_string(percent) + ".png"));
        EXPECT_TRUE(imageOutlined) << "the image is not the hovered object";
    }
    editor.signal(SIGTERM);
    ASSERT_EQ(editor.wait(30000), 0) << editor.errorOutput();
}

} // namespace PreviewPickGui
