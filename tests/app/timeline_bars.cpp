/*
 * Writes a project file holding a single object, and finds a bar in an image by its blue pixels.
 */
#include "tests/app/timeline_bars.h"

#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace TestSupport {

// Blue must lead both other channels, so greys fail at any brightness: 0x4060A0 (64, 96, 160)
// passes.
bool bluish(unsigned colour) {
    const int r = static_cast<int>(colour >> 16 & 0xFF);
    const int g = static_cast<int>(colour >> 8 & 0xFF);
    const int b = static_cast<int>(colour & 0xFF);
    return b > r + 40 && b > g + 20 && b > 120;
}

// The topmost fitting run wins, the leftmost within its row; a null image gives no bar.
std::optional<Bar> findBar(const std::shared_ptr<GdkPixbuf>& image, int minimum, int maximum) {
    if (!image) return std::nullopt;
    const int width = gdk_pixbuf_get_width(image.get());
    const int height = gdk_pixbuf_get_height(image.get());
    for (int y = 0; y < height; ++y) {
        int run = 0;
        // One step past the last column closes a run that touches the right edge.
        for (int x = 0; x <= width; ++x) {
            if (x < width && bluish(X::pixel(image, x, y))) {
                ++run;
                continue;
            }
            // The end is exclusive: blue pixels 10 to 29 give Bar{10, 30, y}.
            if (run >= minimum && run <= maximum) return Bar{x - run, x, y};
            run = 0;
        }
    }
    return std::nullopt;
}

// A failed ASSERT returns only from here, leaving the file unwritten while the caller goes on.
void saveFigureProject(const std::filesystem::path& file, int lastFrame, int framesPerSecond) {
    InProcessProgram program;
    auto* registry = Edit::EffectRegistry::current();
    ASSERT_TRUE(registry);
    Edit::Project project;
    project.path = file.string();
    auto scene = project.getScene(0);
    scene->setFrameRate(framesPerSecond, 1);
    scene->addObject(0, 0, lastFrame)->setEffectByDefine(registry->findEffect("図形"));
    scene->flushLayers();
    project.saveProjectFile(file.string());
}

} // namespace TestSupport
