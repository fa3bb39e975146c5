// obj.load: the object image becomes a plane, part of the frame or of the temporary buffer,
// another layer's picture, an image file, a movie frame or a figure; the placement starts afresh
// with each load and the object variables follow the new image.
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/render_video_worker.h"
#include "tests/captured_log.h"
#include "tests/script/pixel_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ScriptTest;

// A source whose picture is a w x h image of one colour.
class Picture : public Effect::EffectBase {
public:
    Picture(int w, int h, Rgba colour) : w(w), h(h), colour(colour) {
        name = "絵";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
    }
    Effect::ImageHandle inputVideo(Effect::EffectContext&) override { return solid(w, h, colour).upload(); }
    int w, h;
    Rgba colour;
};
// A filter that halves the image's width.
class Halve : public Effect::EffectBase {
public:
    Halve() {
        name = "半";
        role = Effect::EffectRole::Filter;
        media = Effect::EffectMedia::Video;
    }
    Effect::ImageHandle filterVideo(Effect::EffectContext&, Effect::ImageHandle image) override {
        // The new buffer is not filled; the tests look at its size alone, 5 x 7 for a 10 x 7
        // picture.
        return std::make_unique<Media::ResourceBuffer>(image->width / 2, image->height);
    }
};

// Sets up the surroundings obj.load reads from: a frame, and a scene whose layers 0, 1 and 2 hold
// the running object, a green picture with a halving filter, and an object with a filter but no
// source. Scripts count layers from 1, so these are layers 1, 2 and 3 to them.
class LoadHost : public PixelHost {
protected:
    LoadHost() {
        // Red and green hold the pixel's position, so a part of the frame shows where it was cut
        // from.
        setFrame(filled(64, 32, [](int x, int y) { return Rgba{x / 64.0f, y / 32.0f, 0.5f, 1}; }));
        scene.setFrameRate(30, 1);
        own = scene.addObject(0, 0, 30);
        own->effects = {std::make_shared<Picture>(4, 3, Rgba{1, 1, 1, 1})};
        auto other = scene.addObject(1, 0, 30);
        other->effects = {std::make_shared<Picture>(10, 7, Rgba{0, 1, 0, 1}), std::make_shared<Halve>()};
        auto filterObject = scene.addObject(2, 0, 30);
        filterObject->effects = {std::make_shared<Halve>()};
        scene.flushLayers();
        context.scene = &scene;
        context.facts.model = &model;
        context.setObject(own);
        // What obj.load finds under the name pic.png.
        pictures.picture = solid(6, 2, Rgba{0, 0, 1, 1}).toImage();
    }

    // obj.w and obj.h after the code ran on a 4 x 3 image, as "w x h".
    std::string size(const std::string& code) { return values("obj.w .. ' x ' .. obj.h", &image, code); }

    Edit::EffectModelFacts model;
    Edit::Scene scene{1, 1};
    std::shared_ptr<Edit::Object> own;
    Effect::ImageHandle image = solid(4, 3, Rgba{1, 1, 1, 1}).upload();
};

INSTANTIATE_TEST_SUITE_P(BothEngines, LoadHost, ::testing::ValuesIn(engines));

// A side of 0 clears the image, while a side above 16384 is cut to it, and leaving the colour out
// gives a transparent plane.
TEST_P(LoadHost, APlaneOfOneColourCappedAtTheLargestSide) {
    EXPECT_EQ(size("obj.load('plane', 0, 10)"), "0 x 0");
    EXPECT_EQ(image, nullptr) << "cleared";
    EXPECT_EQ(size("obj.load('plane', 20000, 10, 0xff0000)"), "16384 x 10");
    ASSERT_TRUE(image);
    const FloatImage red = MediaTest::readImage(*image);
    EXPECT_EQ(red.at(0, 0), (Rgba{1, 0, 0, 1}));
    EXPECT_EQ(red.at(16383, 9), (Rgba{1, 0, 0, 1}));
    EXPECT_EQ(size("obj.load('plane', 3, 2)"), "3 x 2");
    EXPECT_EQ(MediaTest::readImage(*image).at(1, 1), (Rgba{0, 0, 0, 0})) << "transparent without a colour";
}

// The context starts moved, zoomed, half transparent and turned; the load has to put these back to
// 0 and 1, both in the script's variables and in the transform itself.
TEST_P(LoadHost, ThePlacementStartsAfreshWithEveryLoad) {
    context.transform.x = 5;
    context.transform.zoomX = context.transform.zoomY = context.transform.zoomZ = 2;
    context.transform.alpha = 0.5f;
    context.transform.rotationZ = 30;
    EXPECT_EQ(values("obj.ox, obj.rz, obj.zoom, obj.alpha", &image, "obj.load('plane', 2, 2)"), "0,0,1,1");
    EXPECT_EQ(context.transform.x, 0);
    EXPECT_EQ(context.transform.zoomY, 1);
}

TEST_P(LoadHost, PartsOfTheFrame) {
    TestSupport::CapturedLog log;
    // From column 10 there are 64 - 10 = 54 columns left, which cuts the width of 100000.
    EXPECT_EQ(size("obj.load('framebuffer', 10, 10, 100000, 5)"), "54 x 5") << "to the right edge";
    ASSERT_TRUE(image);
    const FloatImage part = MediaTest::readImage(*image);
    EXPECT_EQ(part.at(0, 0), (Rgba{10 / 64.0f, 10 / 32.0f, 0.5f, 1}));
    // Pixel (53, 4) of the part is (10 + 53, 10 + 4) = (63, 14) of the frame.
    EXPECT_EQ(part.at(53, 4), (Rgba{63 / 64.0f, 14 / 32.0f, 0.5f, 1}));
    // A width of 0 is refused with a log line instead of an error, so the image of the load above
    // remains.
    EXPECT_EQ(size("obj.load('framebuffer', 10, 10, 0, 5)"), "54 x 5") << "the image stays";
    EXPECT_EQ(log.texts("SCRIPT"), std::vector<std::string>{"invalid framebuffer range"});
    EXPECT_EQ(size("obj.load('framebuffer', true)"), "64 x 32");
    // The start is moved to 0 before the size is applied, so the width stays 20 and is not cut to
    // 15; the height is cut to 32 - 30 = 2.
    EXPECT_EQ(size("obj.load('framebuffer', -5, 30, 20, 20)"), "20 x 2") << "clamped to the frame";
}

TEST_P(LoadHost, PartsOfTheTemporaryBuffer) {
    const std::string absent = error("obj.load('tempbuffer')");
    EXPECT_NE(absent.find("tempbuffer not exist"), std::string::npos) << absent;
    // The colour array is a temporary, which lives until the end of the full statement and so
    // through the call.
    cache->getOrCreate("tempbuffer", 16, 16)->clearRenderTarget(std::array<float, 4>{0, 1, 0, 1}.data());
    // The width of 8 fits, the height is cut to 16 - 4 = 12.
    EXPECT_EQ(size("obj.load('tempbuffer', 4, 4, 8, 100)"), "8 x 12");
    EXPECT_EQ(MediaTest::readImage(*image).at(7, 11), (Rgba{0, 1, 0, 1}));
    EXPECT_EQ(size("obj.load('tempbuffer')"), "16 x 16");
    TestSupport::CapturedLog log;
    // The last column is 15, so a start at 16 lies outside and the whole buffer loaded above
    // remains.
    EXPECT_EQ(size("obj.load('tempbuffer', 16, 0, 8, 8)"), "16 x 16");
    EXPECT_EQ(log.texts("SCRIPT"), std::vector<std::string>{"invalid tempbuffer range"});
    // The range is given whole or not at all: with the type as argument 1, the missing height is
    // argument 5.
    const std::string missing = error("obj.load('tempbuffer', 1, 2, 3)");
    EXPECT_NE(missing.find("bad argument #5"), std::string::npos) << missing;
}

TEST_P(LoadHost, AnotherLayersPicture) {
    struct Case {
        const char* call;
        const char* size;
    };
    const Case cases[] = {
        {"obj.load('layer', 2)", "10 x 7"},
        {"obj.load('layer', 2, true)", "5 x 7"}, // through its filter
        {"obj.load('layer', 1)", "4 x 3"}, // the own object's source
        {"obj.load('layer', 3)", "0 x 0"}, // a filter object has no picture
        {"obj.load('layer', 3, true)", "0 x 0"},
        {"obj.load('layer', 4)", "0 x 0"},
        {"obj.load('layer', 0)", "0 x 0"},
        {"obj.load('layer', -2147483648)", "0 x 0"}, // layer - 1 does not wrap into range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Each case starts from a whole image, so a result of 0 x 0 shows that the load itself
        // cleared it.
        image = solid(4, 3, Rgba{1, 1, 1, 1}).upload();
        EXPECT_EQ(size(c.call), c.size);
    }
}

TEST_P(LoadHost, FilesBesideTheScript) {
    EXPECT_EQ(size("obj.load('image', 'pic.png')"), "6 x 2");
    EXPECT_EQ(MediaTest::readImage(*image).at(5, 1), (Rgba{0, 0, 1, 1}));
    EXPECT_EQ(size("obj.load('image', 'other.png')"), "0 x 0");
    // The load returns the movie's length, here 0, ahead of obj.w.
    EXPECT_EQ(values("obj.load('movie', 'missing.mp4', 2.5), obj.w", &image), "0,0")
        << "a movie that cannot be read: no image, no length";
    const std::string figure = error("obj.load('figure', 'nosuch')");
    EXPECT_NE(figure.find("figure not exist"), std::string::npos) << figure;
    image = solid(4, 3, Rgba{1, 1, 1, 1}).upload();
    // The size is looked at before the figure, so the unknown name raises no error here.
    EXPECT_EQ(size("obj.load('figure', 'nosuch', 0xff0000, 0)"), "0 x 0") << "size 0 clears";
    // A movement script has no object image to load into; the file is run with no context, and the
    // message of the error it must raise is returned.
    const std::string noEffect = [&] {
        Effect::ScriptRecord file{.name = "動き",
                                  .text = "obj.load('plane', 2, 2) return 1",
                                  .engine = service->findScriptPlugin(GetParam().c_str())};
        try {
            Effect::runScriptMovement({.record = &file}, "test");
        } catch (const std::exception& failure) {
            return std::string(failure.what());
        }
        return std::string("<no error>");
    }();
    EXPECT_NE(noEffect.find("not effect script."), std::string::npos) << noEffect;
}

TEST_P(LoadHost, AnSvgFileIsAFigureOfItsSizeInTheColour) {
    TestSupport::TempDir temp;
    const std::string svg = (temp.path() / "shape.svg").string();
    const std::string broken = (temp.path() / "broken.svg").string();
    TestSupport::writeFile(svg, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                                R"(<rect width="10" height="10" fill="#000"/></svg>)");
    TestSupport::writeFile(broken, "not a drawing");
    // Long brackets keep a path as it is, with no escapes read in it. The 10 x 10 drawing is
    // scaled to the size asked for, 40.
    EXPECT_EQ(size("obj.load('figure', [[" + svg + "]], 0x00ff00, 40)"), "40 x 40");
    ASSERT_TRUE(image);
    EXPECT_EQ(MediaTest::readImage(*image).at(20, 20), (Rgba{0, 1, 0, 1})) << "a black drawing takes the colour";
    EXPECT_EQ(size("obj.load([[" + svg + "]])"), "100 x 100") << "guessed by its extension, 100 by default";
    const std::string failure = error("obj.load('figure', [[" + broken + "]])");
    EXPECT_NE(failure.find("not supported figure file"), std::string::npos) << failure;
}

TEST_P(LoadHost, TextInTheScriptsFontWithItsTypeClamped) {
    // The text's picture after the setup, or an empty picture when the image was cleared.
    const auto text = [&](const std::string& code) {
        // Starting again from 4 x 3 keeps the calls independent and exposes a load that did
        // nothing, which would return width 4.
        image = solid(4, 3, Rgba{1, 1, 1, 1}).upload();
        values("obj.w", &image, code);
        return image ? MediaTest::readImage(*image) : FloatImage(0, 0, [](int, int) { return Rgba{}; });
    };
    const auto same = [](const FloatImage& a, const FloatImage& b) {
        return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
    };
    const FloatImage plain = text("setfont('DejaVu Sans', 30, 0, 0x00ff00) obj.load('text', 'Ag')");
    ASSERT_GT(plain.width, 10);
    ASSERT_GT(plain.height, 10);
    EXPECT_TRUE(same(text("setfont('DejaVu Sans', 30, -1, 0x00ff00) obj.load('text', 'Ag')"), plain)) << "-1 is 0";
    const FloatImage outlined = text("setfont('DejaVu Sans', 30, 6, 0x00ff00) obj.load('text', 'Ag')");
    EXPECT_GT(outlined.width, plain.width) << "an outline around the glyphs";
    EXPECT_TRUE(same(text("setfont('DejaVu Sans', 30, 9, 0x00ff00) obj.load('text', 'Ag')"), outlined)) << "9 is 6";
    EXPECT_TRUE(same(text("setfont('DejaVu Sans', 30, 0, 0x00ff00) obj.load('Ag')"), plain))
        << "a first argument that names no type, file or figure is text";
    // Green glyphs: somewhere a pixel of the colour.
    bool green = false;
    for (const auto& p : plain.pixels) green = green || (p[1] > 0.9f && p[0] < 0.1f && p[3] > 0.9f);
    EXPECT_TRUE(green);
    EXPECT_EQ(text("obj.load('text', '')").width, 4) << "nothing laid out: the image stays";
    // At one character a second, 0 s shows the first character only, in the whole text's size.
    const FloatImage typing = text("setfont('DejaVu Sans', 30, 0, 0x00ff00) obj.load('text', 'Ag', 1, 0)");
    EXPECT_EQ(typing.width, plain.width);
    EXPECT_FALSE(same(typing, plain));
}

// The first load gives the 16 x 8 picture and the second, in the same run, clears the image.
TEST_P(LoadHost, ThePreviousPictureOfATransitionOnce) {
    auto previous = std::make_shared<Render::RenderVideoWorker::RenderingBuffer>();
    previous->createTexture2D(16, 8);
    previous->clear(std::array<float, 4>{1, 0, 0, 1}.data());
    context.sceneChangeSource = previous;
    // This piece of script hides the fixture's size function; it records the size after each load,
    // since one value at the end would miss the first.
    const std::string size = "record(obj.w .. ' x ' .. obj.h)";
    runWith(std::move(image), "obj.load('before') " + size + " obj.load('before') " + size);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"16 x 8", "0 x 0"}));
}

} // namespace
