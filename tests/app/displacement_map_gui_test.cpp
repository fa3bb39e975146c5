// The displacement map with the figure map the program itself draws (the figure list's renderer as
// the start-up installs it, which hands figures over as coverage alone): an opaque white figure
// with "変形X" 100 moves the sample point of every pixel inside it 100 pixels to the right, in the
// filter itself and in a file written by bench_render.
#include "effect/effect_context.h"
#include "effect/effect_item_number.h"
#include "effects/builtin_effect.h"
#include "effects/image_sources.h"
#include "foundation/service.h"
#include "media/image_buffer.h"
#include "media/image_service.h"
#include "media/resource_buffer.h"
#include "model/edit_service.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "render/placement.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/media_probe.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Picture, scene and rendered frame share this size, so a column means the same in all three and
// the scene's centre falls at pixel (200, 100).
constexpr int width = 400, height = 200;

// A 400 x 200 opaque picture whose red rises with x: red = x x 255 / 399.
void writeGradient(const std::string& path) {
    // The vector starts zeroed, so blue and green stay 0 and only red and alpha are written below.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // Byte 2 is red in BGRA order. Column 300 gives 191.7, stored as 192, which sourceX
            // turns back into 300.4. One step of red spans about 1.6 columns, so the checks need a
            // tolerance.
            p[2] = static_cast<std::uint8_t>(std::lround(x * 255.0 / (width - 1)));
            // Full alpha makes premultiplied and straight colour equal, so red needs no scaling
            // before it is saved.
            p[3] = 255;
        }
    Media::ImageService::get().saveToFile(path, pixels.data(), width, height, width * 4,
                                          Media::ImageSourceFormat::PremultipliedBgra, Media::ImageContainer::Png);
}

// The source x that a red value of the gradient stands for.
double sourceX(double red) { return red * (width - 1); }

// Decodes a 16-bit half float: one sign bit, five exponent bits, ten mantissa bits. 0x3C00 has
// exponent 15 and mantissa 0, giving 1024 x 2^-10 = 1.
float halfAsFloat(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    const float sign = (half & 0x8000) ? -1.0f : 1.0f;
    // Subnormals have no hidden leading bit and count in steps of 2^-24; zero also comes out here.
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    // 0x400 restores the hidden bit, and 25 is the exponent bias 15 plus the 10 mantissa bits.
    return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// Every point of the item gets the value, so it does not change along the object. A name that
// matches no number item changes nothing and raises no error.
void setNumber(Effect::EffectBase& effect, const char* name, double value) {
    for (auto* item : effect.items)
        if (item->name == name)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                for (int i = 0; i < static_cast<int>(number->values.size()); ++i) number->setPointValue(value, i);
}

// An image object of the gradient filling a 400 x 200 scene, with a displacement map of the default
// figure ("円") at size 200, no blur and "変形X" 100.
std::shared_ptr<Edit::Object> addDisplacedGradient(Edit::Scene& scene, const std::string& picture) {
    // Both tests start an InProcessProgram before coming here, so that a current registry exists.
    auto* registry = Edit::EffectRegistry::current();
    scene.width = width;
    scene.height = height;
    auto object = scene.addObject(0, 0, 9);
    object->setEffectByDefine(registry->findEffect("画像ファイル"));
    // The source is the first effect. The cast to a reference throws if the registry made another
    // type, which ends the test at once.
    dynamic_cast<Effect::ImageLoad&>(*object->effects.front()).fileItem.setFilePath(picture);
    object->addEffectByName("ディスプレイスメントマップ");
    auto& displacement = *object->effects.back();
    // Size 200 is a circle of radius 100 about (200, 100), covering columns 100 to 300 on the
    // middle row. With the blur at 0 the edge stays hard, so points well inside get the whole
    // shift.
    setNumber(displacement, "サイズ", 200);
    setNumber(displacement, "ぼかし", 0);
    setNumber(displacement, "変形X", 100);
    scene.flushLayers();
    return object;
}

class DisplacementMap : public X::DisplayTest {
protected:
    TestSupport::TempDir temp;
};

TEST_F(DisplacementMap, TheProgramsFigureMapMovesTheSamplePointRight) {
    TestSupport::InProcessProgram program;
    const std::string picture = program.data().file("gradient.png");
    writeGradient(picture);
    auto scene = System::Service<Edit::EditService>::get().getCurrentScene();
    auto object = addDisplacedGradient(*scene, picture);
    auto& source = *object->effects.front();
    Effect::EffectBase* found = nullptr;
    // The filter is looked up by name, so the test does not depend on its place in the list.
    for (auto& effect : object->effects)
        if (std::strcmp(effect->name, "ディスプレイスメントマップ") == 0) found = effect.get();
    ASSERT_TRUE(found);
    auto& displacement = *found;

    // One context serves both effects, and its facts, scene and object are set before either runs.
    // Each effect is prefetched before it is asked for its image.
    Effect::EffectContext context;
    context.facts = Render::effectFacts();
    context.scene = scene.get();
    context.setObject(object);
    source.prefetchVideo(context);
    auto image = source.inputVideo(context);
    ASSERT_TRUE(image);
    // An image of another width would make output columns and gradient columns differ, and the
    // checks below meaningless.
    ASSERT_EQ(image->width, static_cast<std::uint32_t>(width));
    displacement.prefetchVideo(context);
    auto result = displacement.filterVideo(context, std::move(image));
    ASSERT_TRUE(result);
    const auto pixels = result->readImageBuffer();
    // The result holds four half floats a pixel with red first, hence x * 4. Full red is 1.0, the
    // scale sourceX expects.
    const auto redAt = [&](int x, int y) {
        return halfAsFloat(reinterpret_cast<const std::uint16_t*>(pixels->row(static_cast<std::uint32_t>(y)))[x * 4]);
    };
    // Inside the circle of radius 100 about the centre: 100 pixels to the right.
    EXPECT_NEAR(sourceX(redAt(200, 100)), 300, 2);
    EXPECT_NEAR(sourceX(redAt(150, 100)), 250, 2);
    // Outside it nothing moves.
    EXPECT_NEAR(sourceX(redAt(20, 100)), 20, 2);
    // This point is 180 pixels right of the centre and 90 above it, well clear of the circle.
    EXPECT_NEAR(sourceX(redAt(380, 10)), 380, 2);
}

TEST_F(DisplacementMap, BenchRenderWritesTheMovedGradient) {
    // bench_render is looked for beside the test's own executable, so the working directory does
    // not matter.
    const fs::path bench = fs::read_symlink("/proc/self/exe").parent_path() / "bench_render";
    if (!fs::exists(bench)) GTEST_SKIP() << "bench_render is not built";
    const fs::path data = temp.path() / "data";
    const fs::path file = temp.path() / "x" / "displaced.lmp2";
    const fs::path avi = temp.path() / "x" / "displaced.avi";
    fs::create_directories(file.parent_path());
    fs::create_directories(data);
    {
        // The in-process program and the project end with this block, so bench_render has only the
        // files on disk to work from.
        TestSupport::InProcessProgram program;
        // The picture goes into the fixture's folder, which outlives the block, because
        // bench_render opens it later.
        const std::string picture = (temp.path() / "x" / "gradient.png").string();
        writeGradient(picture);
        Edit::Project project;
        project.path = file.string();
        addDisplacedGradient(*project.getScene(0), picture);
        project.saveProjectFile(file.string());
    }
    TestSupport::writeFile(data / "lumora2.ini", "[Logger]\r\nDebuggerLogLevel=1\r\n");
    const fs::path errors = data / "bench_stderr.txt";
    const std::string command = "LUMORA2_DATA=" + data.string() + " " + bench.string() + " --project " + file.string() +
                                " --frames 1 --out " + avi.string() + " 2> " + errors.string() + " > /dev/null";
    // std::system answers a wait status, so a normal end and the exit code are checked separately
    // below.
    const int status = std::system(command.c_str());
    const std::string log = TestSupport::readFile(errors);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    const std::string frame = TestSupport::decodeVideo(avi, "rgb24");
    // Guards the indexing below, which reads the first frame as tightly packed rows of three bytes
    // a pixel.
    ASSERT_GE(frame.size(), static_cast<std::size_t>(width) * height * 3) << log;
    const auto redAt = [&](int x, int y) {
        // char may be signed: without the cast a red of 192 could read as -64.
        return static_cast<std::uint8_t>(frame[(static_cast<std::size_t>(y) * width + x) * 3]) / 255.0;
    };
    EXPECT_NEAR(sourceX(redAt(200, 100)), 300, 3) << log;
    EXPECT_NEAR(sourceX(redAt(20, 100)), 20, 3) << log;
}

} // namespace
