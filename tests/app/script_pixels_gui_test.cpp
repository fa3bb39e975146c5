// Scripts in the real program, rendered by bench_render: a figure under "スクリプト制御" whose
// text puts a green pixel into the frame, copies the object into the temporary buffer, clears the
// object and copies it back, against the same figure without the text; script blocks in a
// text object's text; a movement script file reading its link group's points; and a script's
// blend option.
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effects/animation_filters.h"
#include "effects/standard_outputs.h"
#include "effects/text_input.h"
#include "model/effect_registry.h"
#include "model/object.h"
#include "model/project.h"
#include "model/scene.h"
#include "tests/app/editor_round_trip.h"
#include "tests/app/in_process_program.h"
#include "tests/app/x_display.h"
#include "tests/io/index_frames.h"
#include "tests/io/media_fixtures.h"
#include "tests/io/media_probe.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace X = TestSupport::X;
namespace fs = std::filesystem;

// Renders small scenes through bench_render and checks single pixels, areas or whole frames of the
// first picture. Each test describes its objects in a callback; render() runs it inside an
// in-process program, saves the project, renders it, decodes frame 0 and returns raw RGB bytes
// that channel() reads. Many tests render a second scene that reaches the same picture without the
// script, or a plain one to compute from, and compare the two. Checking the log for errors is left
// to the test, since a script may fail while the render succeeds.
constexpr int frameWidth = 320, frameHeight = 160;

class ScriptPixelProgram : public X::DisplayTest {
protected:
    // Shared by all renders of one test, so each render needs a name of its own to keep its
    // project and movie apart from the others.
    TestSupport::TempDir temp;

    // Frame 0 of a project, as RGB bytes; `build` makes the objects in the scene. The script files
    // (path in the data folder, text) are there for the program that saves the project and for
    // bench_render.
    std::string render(const std::string& name, const std::function<void(Edit::EffectRegistry&, Edit::Scene&)>& build,
                       std::string& log, const std::vector<std::pair<std::string, std::string>>& scriptFiles = {}) {
        const fs::path data = temp.path() / "data";
        const fs::path file = temp.path() / "x" / (name + ".lmp2");
        const fs::path avi = temp.path() / "x" / (name + ".avi");
        fs::create_directories(file.parent_path());
        fs::create_directories(data);
        // This folder is for bench_render; the program below has a separate one, filled through
        // its callback.
        for (const auto& [path, text] : scriptFiles) TestSupport::writeFile(data / path, text);
        {
            // The script files must be there when the program starts, so that the build callback
            // can look up the effects and movements they register.
            TestSupport::InProcessProgram program([&](const TestSupport::DataFolder& folder) {
                for (const auto& [path, text] : scriptFiles) folder.write(path, text);
            });
            auto* registry = Edit::EffectRegistry::current();
            Edit::Project project;
            project.path = file.string();
            Edit::Scene& scene = *project.getScene(0);
            scene.width = frameWidth;
            scene.height = frameHeight;
            // The objects have to be in the scene before flushLayers and the save; what the
            // callback adds is all that the rendered project holds.
            build(*registry, scene);
            scene.flushLayers();
            project.saveProjectFile(file.string());
        }
        const TestSupport::BenchRun run = TestSupport::runBenchRender(data, file, 1, avi);
        log = run.log;
        EXPECT_TRUE(run.succeeded) << log;
        std::string frame = TestSupport::decodeVideo(avi, "rgb24");
        // A short frame is reported but does not stop the test; the resize then pads it with zero
        // bytes or cuts off further frames, so callers can rely on exactly 320 * 160 * 3 = 153600
        // bytes.
        if (frame.size() < static_cast<std::size_t>(frameWidth) * frameHeight * 3) ADD_FAILURE() << "no frame\n" << log;
        frame.resize(static_cast<std::size_t>(frameWidth) * frameHeight * 3);
        return frame;
    }

    // A figure, under the script control with the text when one is given.
    std::string renderFigure(const std::string& name, const std::string& scriptText, std::string& log) {
        return render(
            name,
            [&](Edit::EffectRegistry& registry, Edit::Scene& scene) {
                auto object = scene.addObject(0, 0, 9);
                object->setEffectByDefine(registry.findEffect("図形"));
                if (scriptText.empty()) return;
                object->addEffectByName("スクリプト制御");
                // Valid only right after the script control was added, when it is the last effect;
                // until then the last one is the figure's output. A wrong type throws
                // std::bad_cast.
                dynamic_cast<Effect::ScriptEdit&>(*object->effects.back()).script.text = scriptText;
            },
            log);
    }

    // A text object of that text.
    std::string renderText(const std::string& name, const std::string& text, std::string& log) {
        return render(
            name,
            [&](Edit::EffectRegistry& registry, Edit::Scene& scene) {
                auto object = scene.addObject(0, 0, 9);
                object->setEffectByDefine(registry.findEffect("テキスト"));
                // A text object's first effect is its input, which holds the text; the output
                // comes last.
                dynamic_cast<Effect::TextInput&>(*object->effects.front()).text.text = text;
            },
            log);
    }

    static bool benchBuilt() { return fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "bench_render"); }
};

// Answers one colour byte, 0 to 255, with c as 0 for red, 1 for green and 2 for blue. Pixel (5, 5)
// has its green at (5 * 320 + 5) * 3 + 1 = 4816. Nothing checks the range, so x must stay below
// 320 and y below 160.
int channel(const std::string& frame, int x, int y, int c) {
    return static_cast<unsigned char>(frame[(static_cast<std::size_t>(y) * frameWidth + x) * 3 + c]);
}

TEST_F(ScriptPixelProgram, BenchRenderShowsThePutPixelAndTheObjectCopiedThroughTheTemporaryBuffer) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    std::string plainLog, scriptLog;
    const std::string plain = renderFigure("plain", "", plainLog);
    // The option sends the pixel to the frame instead of the object, so clearing the object later
    // does not remove it. The clearing between the two copies is what gives the test its force:
    // without a working copy back, the figure would be missing.
    const std::string scripted = renderFigure("scripted", R"(obj.pixeloption("put", "frm")
obj.putpixel(5, 5, 0x00ff00, 1)
assert(obj.copybuffer("tmp", "obj"))
obj.clearbuffer("object")
assert(obj.copybuffer("obj", "tmp")))",
                                              scriptLog);
    EXPECT_EQ(scriptLog.find("ERROR"), std::string::npos) << scriptLog;
    EXPECT_EQ(scriptLog.find("script exception"), std::string::npos) << scriptLog;
    EXPECT_EQ(channel(plain, 5, 5, 1), 0) << "the background is black";
    EXPECT_EQ(channel(scripted, 5, 5, 0), 0);
    EXPECT_EQ(channel(scripted, 5, 5, 1), 255) << scriptLog;
    EXPECT_EQ(channel(scripted, 5, 5, 2), 0);
    int lit = 0, differing = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            // The put pixel is the one intended difference and has been checked already.
            if (x == 5 && y == 5) continue;
            if (channel(plain, x, y, 1) > 128) ++lit;
            // A difference of 1 is allowed for rounding, and the break counts a pixel once however
            // many of its channels differ.
            for (int c = 0; c < 3; ++c)
                if (std::abs(channel(plain, x, y, c) - channel(scripted, x, y, c)) > 1) {
                    ++differing;
                    break;
                }
        }
    // Two empty frames would also be equal, so the figure must be seen before their equality means
    // anything.
    EXPECT_GT(lit, 100) << "the figure is drawn";
    EXPECT_EQ(differing, 0) << "the object came back unchanged\n" << scriptLog;
}

TEST_F(ScriptPixelProgram, ATextObjectsScriptBlocksWriteIntoItsTextAndLogThroughTheScriptLog) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    std::string log, scriptLog, otherLog, debugLog;
    const std::string plain = renderText("a2", "A2", log);
    // The block's value is 1 + 1 = 2, so the text should become "A2", the same as the plain text
    // rendered before it.
    const std::string scripted = renderText("a-script", "A<?=1+1?>", scriptLog);
    const std::string other = renderText("a3", "A3", otherLog);
    EXPECT_EQ(scriptLog.find("ERROR"), std::string::npos) << scriptLog;
    // Compared inside EXPECT_TRUE so that a failure does not print two frames of 153600 bytes
    // each.
    EXPECT_TRUE(scripted == plain) << "the block's value is written into the text\n" << scriptLog;
    EXPECT_FALSE(other == plain) << "the text's pixels tell its characters apart";

    // The sandbox has no os table; what a block prints goes to the log as a script line.
    renderText("debug", "<?debug_print(tostring(os))?>", debugLog);
    // Only the first script line is taken, from its mark to the line end. Without a line end the
    // length becomes huge and substr stops at the end of the log.
    const auto start = debugLog.find("[SCRIPT]");
    ASSERT_NE(start, std::string::npos) << debugLog;
    const std::string line = debugLog.substr(start, debugLog.find('\n', start) - start);
    // tostring(os) gives "nil" when the table does not exist; the size check keeps the subtraction
    // from wrapping on a line shorter than four characters.
    EXPECT_TRUE(line.size() >= 4 && line.compare(line.size() - 4, 4, " nil") == 0) << line;
}

// The mean position of the pixels whose channel c is above half, as (x, y), and their count.
struct Lit {
    double x = 0, y = 0;
    int count = 0;
};
// Sums the positions first and divides at the end. With no lit pixel the result stays at (0, 0)
// with count 0, so the count has to be checked before the position is used.
Lit litCentre(const std::string& frame, int c) {
    Lit lit;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            if (channel(frame, x, y, c) > 128) {
                lit.x += x;
                lit.y += y;
                ++lit.count;
            }
    if (lit.count > 0) {
        lit.x /= lit.count;
        lit.y /= lit.count;
    }
    return lit;
}

// Answers the first item of that name as a reference into the effect, so it is valid only while
// the effect lives. A missing name throws with the name in the message instead of handing back a
// null pointer.
Effect::EffectItem& itemNamed(Effect::EffectBase& effect, const std::string& name) {
    for (auto* item : effect.items)
        if (item->name == name) return *item;
    throw std::runtime_error("no item " + name);
}

TEST_F(ScriptPixelProgram, AMovementScriptPlacesTheObjectByTheLinkedItemsPoint) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    // X and Y of the standard drawing move by the script; X reads point 1 of the next item of its
    // group (Y, 30), Y reads its own (its next, Z, moves otherwise). X's own point 1 is -50.
    const std::vector<std::pair<std::string, std::string>> files{{"Script/getp.tra2", "return obj.getpoint(1, 1)\n"}};
    std::string log;
    const std::string frame = render(
        "getpoint",
        [](Edit::EffectRegistry& registry, Edit::Scene& scene) {
            auto object = scene.addObject(0, 0, 9);
            object->setEffectByDefine(registry.findEffect("図形"));
            // With no further effect added, the last one is the figure's standard output, which
            // holds the X and Y that are to move.
            auto& output = dynamic_cast<Effect::BasicOutput&>(*object->effects.back());
            // The movement is registered from Script/getp.tra2 under the file's name, so this
            // lookup works only inside the program that was started with that file.
            const Effect::MovementBase* moving = Effect::EffectService::get().findMovement("getp").movement.get();
            output.x.setMovement(moving);
            output.y.setMovement(moving);
            // The stored values are scaled, so the points are multiplied by the item's scale. Both
            // items have 0 as point 0, which makes an object that ignores the script show up at
            // the middle.
            output.x.values = {0, -50 * output.x.scale()};
            output.y.values = {0, 30 * output.y.scale()};
        },
        log, files);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("script exception"), std::string::npos) << log;
    const Lit lit = litCentre(frame, 1);
    ASSERT_GT(lit.count, 100) << log;
    // The middle is 159.5, so reading Y's point gives 189.5; had X read its own point, the mean
    // would be 109.5.
    EXPECT_NEAR(lit.x, (frameWidth - 1) / 2.0 + 30, 1.5) << log;
    // Only the distance of 30 from the middle row, 79.5, is checked; the test does not fix whether
    // a positive Y goes up or down.
    EXPECT_NEAR(std::abs(lit.y - (frameHeight - 1) / 2.0), 30, 1.5) << log;
}

TEST_F(ScriptPixelProgram, TheBlendOptionOfAScriptMultipliesTheObjectIntoTheFrame) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    // A yellow disc over the whole frame under a cyan one: multiplied, the cyan one is green.
    const auto scene = [](const std::string& scriptText, int outputBlend) {
        // The returned callback runs after the outer lambda has ended, so it must copy the
        // parameters; references to them would dangle.
        return [scriptText, outputBlend](Edit::EffectRegistry& registry, Edit::Scene& scene) {
            auto back = scene.addObject(0, 0, 9);
            back->setEffectByDefine(registry.findEffect("図形"));
            // A diameter of 400 covers the frame to its corners: they lie about 179 pixels from
            // the centre, within the radius of 200.
            itemNamed(*back->effects.front(), "サイズ").fromString("400");
            itemNamed(*back->effects.front(), "色").fromString("ffff00");
            auto front = scene.addObject(1, 0, 9);
            front->setEffectByDefine(registry.findEffect("図形"));
            itemNamed(*front->effects.front(), "色").fromString("00ffff");
            // Has to be set before the script control is added, because afterwards the last effect
            // is no longer the output and the cast would throw.
            dynamic_cast<Effect::BasicOutput&>(*front->effects.back()).blendMode.value = outputBlend;
            if (scriptText.empty()) return;
            front->addEffectByName("スクリプト制御");
            dynamic_cast<Effect::ScriptEdit&>(*front->effects.back()).script.text = scriptText;
        };
    };
    std::string normalLog, scriptLog, multipliedLog;
    const std::string normal = render("normal", scene("", 0), normalLog);
    const std::string scripted = render("scripted-mul", scene("obj.setoption('blend', 'mul')", 0), scriptLog);
    // The same two discs without a script, blended by the output's own setting, as the reference
    // for the script's 'mul'.
    const std::string multiplied = render("output-mul", scene("", 3), multipliedLog);
    EXPECT_EQ(scriptLog.find("ERROR"), std::string::npos) << scriptLog;
    EXPECT_EQ(scriptLog.find("script exception"), std::string::npos) << scriptLog;
    const int cx = frameWidth / 2, cy = frameHeight / 2;
    // Yellow is (255, 255, 0) and cyan (0, 255, 255). Drawn normally the upper disc hides the
    // lower one and leaves cyan's blue; multiplied channel by channel the two give (0, 255, 0).
    EXPECT_EQ(channel(normal, cx, cy, 0), 0) << "cyan over yellow";
    EXPECT_EQ(channel(normal, cx, cy, 2), 255);
    EXPECT_EQ(channel(scripted, cx, cy, 0), 0) << scriptLog;
    EXPECT_EQ(channel(scripted, cx, cy, 1), 255);
    EXPECT_EQ(channel(scripted, cx, cy, 2), 0) << "multiplied by yellow";
    // Pixel (2, 2) is reached by the large disc alone, so its red must be untouched by the
    // blending.
    EXPECT_EQ(channel(scripted, 2, 2, 0), 255) << "the background stays";
    EXPECT_TRUE(scripted == multiplied) << "the same as the output's own multiply mode\n" << scriptLog;
}

TEST_F(ScriptPixelProgram, ACustomObjectDrawsFourPolygonsOfItsLoadedText) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    // The text "H" in green, drawn as four quads 70 pixels apart; the object is not drawn again.
    const std::vector<std::pair<std::string, std::string>> files{{"Script/quads.obj2", R"(setfont("", 40, 0, 0x00ff00)
obj.load("text", "H")
local w, h = obj.w / 2, obj.h / 2
for i = 0, 3 do
  local x = (i - 1.5) * 70
  obj.drawpoly({{x - w, -h, 0, x + w, -h, 0, x + w, h, 0, x - w, h, 0, 0, 0, obj.w, 0, obj.w, obj.h, 0, obj.h}})
end
)"}};
    std::string log;
    const std::string frame = render(
        "quads",
        [](Edit::EffectRegistry& registry, Edit::Scene& scene) {
            auto object = scene.addObject(0, 0, 9);
            // The object script is found by its file's name; its only effect on the picture is
            // through its own drawpoly calls.
            object->setEffectByDefine(registry.findEffect("quads"));
        },
        log, files);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("script exception"), std::string::npos) << log;
    // Green in four columns around the centre -105, -35, 35 and 105, nothing between them.
    const auto litIn = [&](int left, int right) {
        int lit = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = left; x < right; ++x)
                if (channel(frame, x, y, 1) > 128) ++lit;
        return lit;
    };
    const int centre = frameWidth / 2;
    // The script's (i - 1.5) * 70 gives these offsets for i from 0 to 3. With the centre at 160,
    // the first strip covers columns 40 to 69 and the last 250 to 279.
    for (int column : {-105, -35, 35, 105}) EXPECT_GT(litIn(centre + column - 15, centre + column + 15), 20) << column;
    // The middle gap covers columns 155 to 164, where the loaded text would appear if the object
    // were also drawn in its usual place.
    for (int gap : {-70, 0, 70}) EXPECT_EQ(litIn(centre + gap - 5, centre + gap + 5), 0) << gap;
}

// The frame number of the index-colour movie whose colour lies nearest the pixel, and how far.
std::pair<int, int> nearestMovieFrame(const std::string& frame, int x, int y) {
    // The starting distance is larger than any real one, at most 255, so the first frame always
    // replaces the -1.
    std::pair<int, int> best{-1, 1 << 30};
    for (int n = 0; n < 120; ++n) {
        // Each frame has a colour of its own, in steps of 16: frame 75 is 4 * 16 + 11, which gives
        // red 11 * 16 + 8 = 184 and green 4 * 16 + 8 = 72, with blue fixed at 128.
        const std::array<int, 3> want{(n % 16) * 16 + 8, (n / 16) * 16 + 8, 128};
        int distance = 0;
        // The distance is that of the worst channel, not a sum, so one channel far off cannot be
        // hidden by two good ones. On a tie the lower frame number stays.
        for (int c = 0; c < 3; ++c) distance = std::max(distance, std::abs(channel(frame, x, y, c) - want[c]));
        if (distance < best.second) best = {n, distance};
    }
    return best;
}

TEST_F(ScriptPixelProgram, ACustomObjectLoadsMoviesPicturesFiguresAndDrawsColouredQuads) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    const std::string movie =
        TestSupport::makeMedia("index_colour.mp4", {"-f", "lavfi", "-i", TestSupport::indexPattern, "-c:v", "libx264",
                                                    "-pix_fmt", "yuv420p"})
            .string();
    // A plain 40 x 20 picture, whose known size lets the checks below test its edges as well as
    // its colour.
    const std::string picture =
        TestSupport::makeMedia("green_40x20.png", {"-f", "lavfi", "-i", "color=c=0x00ff00:s=40x20", "-frames:v", "1"})
            .string();
    // The movie at 2.5 s named and guessed (the returned length places the first one), the
    // picture guessed by its extension, the figure "円" at 50 in green, and a red quad of
    // coloured corners drawn after the image was cleared.
    const std::string text = "local n = obj.load('movie', [[" + movie + R"(]], 2.5)
obj.draw(-120 + (n - 4) * 1000, -50)
obj.load([[)" + movie + R"(]], 2.5)
obj.draw(-120, 50)
obj.load([[)" + picture + R"(]])
obj.draw()
obj.load("figure", "円", 0x00ff00, 50)
obj.draw(110, 0)
obj.load("plane", 0, 0)
obj.drawpoly({{-10, -70, 0, 10, -70, 0, 10, -50, 0, -10, -50, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}})
)";
    std::string log;
    // The first movie is drawn at -120 + (n - 4) * 1000, so a returned length of exactly 4 seconds
    // puts it at -120, while an error of a tenth of a second would move it 100 pixels away from
    // the place that is sampled.
    const std::string frame = render("loads",
                                     [](Edit::EffectRegistry& registry, Edit::Scene& scene) {
                                         auto object = scene.addObject(0, 0, 9);
                                         object->setEffectByDefine(registry.findEffect("loads"));
                                     },
                                     log, {{"Script/loads.obj2", text}});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("script exception"), std::string::npos) << log;
    const auto rgb = [&](int x, int y) {
        return std::array<int, 3>{channel(frame, x, y, 0), channel(frame, x, y, 1), channel(frame, x, y, 2)};
    };
    // Allows 2 per channel for losses in coding and colour conversion.
    const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[static_cast<std::size_t>(c)] - want[static_cast<std::size_t>(c)]) > 2) return false;
        return true;
    };
    // The movies are drawn at x -120 and y -50 and 50 from the centre (160, 80), so their centres
    // are at (40, 30) and (40, 130).
    for (int y : {30, 130}) {
        const auto [shown, distance] = nearestMovieFrame(frame, 40, y);
        // The movie's 120 frames over 4 seconds are 30 a second, so 2.5 seconds is frame 75.
        EXPECT_EQ(shown, 75) << "row " << y << "\n" << log;
        // Neighbouring frames differ by 16 in a channel, so the limit stays below one step. It
        // also rejects a black pixel, which still has a nearest frame but is 128 away in blue.
        EXPECT_LT(distance, 12) << "row " << y;
    }
    EXPECT_TRUE(near(rgb(160, 80), {0, 255, 0})) << "the picture";
    // Centred on (160, 80), the 40 x 20 picture covers columns 140 to 179 and rows 70 to 89; this
    // and the next check take its opposite corners.
    EXPECT_TRUE(near(rgb(140, 70), {0, 255, 0}));
    EXPECT_TRUE(near(rgb(179, 89), {0, 255, 0}));
    EXPECT_TRUE(near(rgb(160, 92), {0, 0, 0})) << "20 pixels high";
    // The disc is drawn 110 to the right, at 270. Column 290 is 20 from its centre and column 300
    // is 30, on either side of the radius of 25.
    EXPECT_TRUE(near(rgb(270, 80), {0, 255, 0})) << "the disc's centre";
    EXPECT_TRUE(near(rgb(290, 80), {0, 255, 0})) << "within its radius of 25";
    EXPECT_TRUE(near(rgb(300, 80), {0, 0, 0})) << "beyond it";
    // This point is 20 off in both directions, inside the 50 x 50 square but about 28.3 from the
    // centre, so a filled square instead of a disc would fail here.
    EXPECT_TRUE(near(rgb(290, 100), {0, 0, 0})) << "a corner of its square";
    // The quad spans -10 to 10 and -70 to -50, which is columns 150 to 170 and rows 10 to 30 of
    // the frame; row 35 is just below it.
    EXPECT_TRUE(near(rgb(160, 20), {255, 0, 0})) << "the coloured quad";
    EXPECT_TRUE(near(rgb(160, 35), {0, 0, 0}));
}

TEST_F(ScriptPixelProgram, AFilterScriptsBoxBlurShaderBlursLikeTheCpu) {
    if (!benchBuilt()) GTEST_SKIP() << "bench_render is not built";
    // A 3 x 3 box blur over the object image, texels outside it transparent.
    const std::string blur = R"(--[[pixelshader@blur:
Texture2D src : register(t0);
float4 blur(float4 pos : SV_Position) : SV_Target {
    uint w, h;
    src.GetDimensions(w, h);
    int2 p = int2(pos.xy);
    float4 sum = float4(0, 0, 0, 0);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int2 q = p + int2(dx, dy);
            if (q.x >= 0 && q.y >= 0 && q.x < int(w) && q.y < int(h)) sum += src.Load(int3(q, 0));
        }
    }
    return sum / 9.0;
}
]]
obj.pixelshader("blur", "object", "object")
)";
    const auto scene = [](bool blurred) {
        return [blurred](Edit::EffectRegistry& registry, Edit::Scene& scene) {
            auto object = scene.addObject(0, 0, 9);
            object->setEffectByDefine(registry.findEffect("図形"));
            // The three channels differ (255, 192 and 128), so a shader result with exchanged
            // channels would be noticed.
            itemNamed(*object->effects.front(), "色").fromString("ffc080");
            if (blurred) object->addEffectByName("blur");
        };
    };
    // Both renders get the script file, so the only difference between the two scenes is whether
    // the object uses it.
    const std::vector<std::pair<std::string, std::string>> files{{"Script/blur.anm2", blur}};
    std::string plainLog, blurLog;
    const std::string plain = render("unblurred", scene(false), plainLog, files);
    const std::string blurred = render("blurred", scene(true), blurLog, files);
    EXPECT_EQ(blurLog.find("ERROR"), std::string::npos) << blurLog;
    EXPECT_EQ(blurLog.find("script exception"), std::string::npos) << blurLog;
    // Over black the frame holds the object's premultiplied colour: the CPU blurs the plain frame.
    // The ring just outside the figure's box is left out (the object image ends there).
    int left = frameWidth, top = frameHeight, right = -1, bottom = -1;
    // Finds the box of the plain figure by its red, the strongest channel of its colour, so that
    // faint edge pixels are included.
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            if (channel(plain, x, y, 0) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // With nothing drawn the box keeps its starting values and the width is -1 - 320 = -321, so an
    // empty frame fails here too.
    ASSERT_GT(right - left, 20) << plainLog;
    int wrong = 0, compared = 0;
    // The outermost rows and columns are left out so that all nine neighbours lie inside the
    // frame.
    for (int y = 1; y + 1 < frameHeight; ++y)
        for (int x = 1; x + 1 < frameWidth; ++x) {
            // True for the one pixel wide band around the box: inside the box grown by 1 on each
            // side but not inside the box itself. There the CPU's blur spreads colour outwards
            // while the shader has no texels to write to.
            const bool ring = x >= left - 1 && x <= right + 1 && y >= top - 1 && y <= bottom + 1 &&
                              !(x >= left && x <= right && y >= top && y <= bottom);
            if (ring) continue;
            ++compared;
            for (int c = 0; c < 3; ++c) {
                // Always divides by nine, as the shader does, so dark neighbours weigh in: three
                // neighbours at 255 and six at 0 give 765 / 9 = 85.
                double sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += channel(plain, x + dx, y + dy, c);
                if (std::abs(sum / 9 - channel(blurred, x, y, c)) > 2) {
                    // Details are printed for the first five mismatches only; the rest are merely
                    // counted, so a wholly wrong picture does not flood the output.
                    if (wrong < 5)
                        ADD_FAILURE() << x << ", " << y << " channel " << c << ": " << sum / 9 << " vs "
                                      << channel(blurred, x, y, c);
                    ++wrong;
                }
            }
        }
    EXPECT_EQ(wrong, 0) << compared << " pixels compared";
    // Shows that the blur really ran: the comparison above tells how close the pictures are, this
    // one that the filter left a visible trace.
    EXPECT_FALSE(plain == blurred) << "the blur changed the figure's edge";
}

} // namespace
