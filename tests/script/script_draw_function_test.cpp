// obj.draw: the object image drawn into the frame through the head object's standard output, as
// often as the script likes, moved, zoomed and faded from the current placement; the object then
// counts as drawn. With a draw target the image goes into the temporary buffer instead.
#include "effects/standard_outputs.h"
#include "model/effect_model_environment.h"
#include "model/object.h"
#include "model/scene.h"
#include "render/placement.h"
#include "tests/script/pixel_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace ScriptTest;

class Source : public Effect::EffectBase {
public:
    Source() {
        name = "源";
        role = Effect::EffectRole::Input;
        media = Effect::EffectMedia::Video;
    }
};

bool inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Premultiplied source over destination.
Rgba over(const Rgba& s, const Rgba& d) {
    return {s[0] + d[0] * (1 - s[3]), s[1] + d[1] * (1 - s[3]), s[2] + d[2] * (1 - s[3]), s[3] + d[3] * (1 - s[3])};
}

// A 64 x 64 frame of one colour and an object of a source and the standard output.
class DrawHost : public PixelHost {
protected:
    DrawHost() {
        setFrame(solid(64, 64, background));
        scene.setFrameRate(30, 1);
        object = scene.addObject(0, 0, 30);
        object->effects = {std::make_shared<Source>(), std::make_shared<Effect::VideoOutput>()};
        scene.flushLayers();
        context.scene = &scene;
        context.facts.model = &model;
        context.facts.placement = &placements;
        context.objectList = std::make_shared<Effect::ObjectList>(Effect::ObjectList{object});
        context.setObject(object);
    }

    // Runs the code on an 8 x 8 image of the colour; true when the object image came back.
    bool drawn(const std::string& code) {
        Effect::ImageHandle image = solid(8, 8, colour).upload();
        return runWith(std::move(image), code) != nullptr;
    }

    Edit::EffectModelFacts model;
    Effect::PlacementServices placements = Render::placementServices();
    Edit::Scene scene{1, 1};
    std::shared_ptr<Edit::Object> object;
    const Rgba background{0.25f, 0.5f, 0.75f, 1.0f};
    const Rgba colour{1.0f, 0.5f, 0.25f, 1.0f};
};

INSTANTIATE_TEST_SUITE_P(BothEngines, DrawHost, ::testing::ValuesIn(engines));

TEST_P(DrawHost, ADrawComposesTheObjectAsItsOutputWouldAndTheObjectCountsAsDrawn) {
    EXPECT_FALSE(drawn("obj.draw()")) << "the run hands no image on to be drawn again";
    EXPECT_TRUE(MediaTest::matches(readFrame(),
                                   [&](int x, int y) { return inside(x, y, 28, 28, 35, 35) ? colour : background; }));
    EXPECT_TRUE(drawn("")) << "without a draw the image goes on";
}

TEST_P(DrawHost, EachDrawMovesZoomsAndFadesFromThePlacement) {
    setFrame(solid(64, 64, background));
    EXPECT_FALSE(drawn("obj.draw(0, 0, 0, 2, 0.5)"));
    const Rgba half{colour[0] * 0.5f, colour[1] * 0.5f, colour[2] * 0.5f, 0.5f};
    // The image's edge texels are filtered against what lies beyond them: the ring of pixels along
    // the edge is left out.
    const FloatImage zoomed = readFrame();
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (inside(x, y, 24, 24, 39, 39) && !inside(x, y, 25, 25, 38, 38)) continue;
            const Rgba want = inside(x, y, 25, 25, 38, 38) ? over(half, background) : background;
            for (int c = 0; c < 4; ++c)
                if (std::abs(zoomed.at(x, y)[c] - want[c]) > 1.0f / 255) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "twice the size at half the alpha";
    // Twice, 20 pixels either side, after the script moved the object down by 10.
    setFrame(solid(64, 64, background));
    EXPECT_FALSE(drawn("obj.oy = 10 obj.draw(-20) obj.draw(20)"));
    EXPECT_TRUE(MediaTest::matches(readFrame(), [&](int x, int y) {
        return inside(x, y, 8, 38, 15, 45) || inside(x, y, 48, 38, 55, 45) ? colour : background;
    }));
}

TEST_P(DrawHost, WithADrawTargetTheImageGoesIntoTheTemporaryBuffer) {
    EXPECT_TRUE(drawn("obj.setoption('drawtarget', 'tmp', 32, 32) obj.draw(10)"))
        << "the object itself is still to be drawn";
    EXPECT_TRUE(MediaTest::matches(readFrame(), [&](int, int) { return background; })) << "the frame is untouched";
    auto temp = cache->find("tempbuffer");
    ASSERT_TRUE(temp);
    EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(*temp), [&](int x, int y) {
        return inside(x, y, 22, 12, 29, 19) ? colour : Rgba{0, 0, 0, 0};
    }));
}

TEST_P(DrawHost, APolygonTakesItsCornersAndTextureCoordinates) {
    // An image red on its left half and green on its right one.
    const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1};
    const auto halves = [&] { return filled(8, 8, [&](int x, int) { return x < 4 ? red : green; }).upload(); };
    const auto drawnWith = [&](const std::string& code) {
        setFrame(solid(64, 64, background));
        runWith(halves(), code);
        return readFrame();
    };
    const FloatImage plain = drawnWith("obj.draw()");
    // Numeric texture coordinates are clamped to the image: -10 and twice the width give the
    // whole image, as the plain draw shows it.
    const FloatImage numeric =
        drawnWith("obj.drawpoly(-4, -4, 0, 4, -4, 0, 4, 4, 0, -4, 4, 0, -10, 0, 16, 0, 16, 8, -10, 8)");
    EXPECT_TRUE(MediaTest::matches(numeric, [&](int x, int y) { return plain.at(x, y); }));
    // In a table they stay as they are: the image is squeezed into the middle of the quad.
    const FloatImage table =
        drawnWith("obj.drawpoly({{-4, -4, 0, 4, -4, 0, 4, 4, 0, -4, 4, 0, -10, 0, 16, 0, 16, 8, -10, 8}})");
    EXPECT_EQ(table.at(28, 32), red) << "left of the image: its edge";
    EXPECT_EQ(table.at(35, 32), green);
    EXPECT_FALSE(MediaTest::matches(table, [&](int x, int y) { return plain.at(x, y); }));

    // A 20 x 20 quad from the whole of an 8 x 8 image of one colour, at half alpha.
    setFrame(solid(64, 64, background));
    runWith(solid(8, 8, colour).upload(),
            "obj.drawpoly({{-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10, 0, 0, 0, 8, 0, 8, 8, 0, 8}}, 0.5)");
    const Rgba half{colour[0] * 0.5f, colour[1] * 0.5f, colour[2] * 0.5f, 0.5f};
    const FloatImage quad = readFrame();
    EXPECT_TRUE(MediaTest::matches(filled(16, 16, [&](int x, int y) { return quad.at(24 + x, 24 + y); }),
                                   [&](int, int) { return over(half, background); }));
    EXPECT_EQ(quad.at(20, 32), background);
    EXPECT_EQ(quad.at(44, 32), background);
}

TEST_P(DrawHost, ColouredQuadsNeedNoImageAndNormalsChangeNothingUnlit) {
    const std::string corners = "-8, -8, 0, 8, -8, 0, 8, 8, 0, -8, 8, 0";
    const std::string green = "0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1";
    const std::string normals = ", 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1";
    const Rgba full{0, 1, 0, 1}, half{0, 0.5f, 0, 0.5f};
    struct Case {
        std::string code;
        bool withImage;
        Rgba drawn;
    };
    const Case cases[] = {
        {"obj.drawpoly({{" + corners + ", " + green + "}})", false, full},
        {"obj.load('plane', 0, 10) obj.drawpoly({{" + corners + ", " + green + "}})", true, full},
        {"obj.drawpoly({{" + corners + ", " + green + normals + "}})", false, full},
        {"obj.drawpoly({{" + corners + ", " + green + "}}, 0.5)", false, half},
        {"obj.drawpoly({{" + corners + ", " + green + normals + "}}, 0.5)", true, half},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        setFrame(solid(64, 64, background));
        runWith(c.withImage ? solid(8, 8, colour).upload() : nullptr, c.code);
        EXPECT_TRUE(MediaTest::matches(readFrame(), [&](int x, int y) {
            return inside(x, y, 24, 24, 39, 39) ? over(c.drawn, background) : background;
        }));
    }
    // Each corner its own colour: the quad's middle mixes the four, its corners keep theirs.
    setFrame(solid(64, 64, background));
    runWith(nullptr, "obj.drawpoly({{" + corners + ", 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}})");
    const FloatImage mixed = readFrame();
    EXPECT_GT(mixed.at(24, 24)[0], 0.9f) << "top-left red";
    EXPECT_GT(mixed.at(39, 24)[1], 0.9f) << "top-right green";
    EXPECT_GT(mixed.at(24, 39)[0], 0.9f) << "bottom-left white";
    EXPECT_NEAR(mixed.at(32, 32)[3], 1.0f, 1.0f / 255);

    // With a draw target the quad lands in the temporary image, the frame stays as it was.
    setFrame(solid(64, 64, background));
    runWith(nullptr, "obj.setoption('drawtarget', 'tmp', 32, 32) obj.drawpoly({{" + corners + ", " + green + "}})");
    EXPECT_TRUE(MediaTest::matches(readFrame(), [&](int, int) { return background; }));
    auto temp = cache->find("tempbuffer");
    ASSERT_TRUE(temp);
    EXPECT_TRUE(MediaTest::matches(MediaTest::readImage(*temp), [&](int x, int y) {
        return inside(x, y, 8, 8, 23, 23) ? full : Rgba{0, 0, 0, 0};
    }));
}

TEST_P(DrawHost, TexturedQuadsWithAndWithoutNormalsStretchTheImage) {
    // A 100 x 100 quad from the whole of a 40 x 40 image, into a 128 x 128 frame.
    const std::string corners = "-50, -50, 0, 50, -50, 0, 50, 50, 0, -50, 50, 0, 0, 0, 40, 0, 40, 40, 0, 40";
    const std::string normals = ", 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1";
    for (const std::string& quad : {corners, corners + normals}) {
        SCOPED_TRACE(quad);
        setFrame(solid(128, 128, background));
        runWith(solid(40, 40, colour).upload(), "obj.drawpoly({{" + quad + "}})");
        EXPECT_TRUE(MediaTest::matches(
            readFrame(), [&](int x, int y) { return inside(x, y, 14, 14, 113, 113) ? colour : background; }));
    }
}

TEST_P(DrawHost, APolygonTableMustHoldQuadsOfOneKnownLength) {
    const std::string twenty = "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}";
    const std::string nineteen = "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}";
    const std::string twentyEight =
        "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, "
        "24, 25, 26, 27, 28}";
    struct Case {
        std::string call;
        const char* message;
    };
    const Case cases[] = {
        {"obj.drawpoly({" + twenty + ", " + nineteen + "})", "invalid number of argument"},
        {"obj.drawpoly({" + nineteen + "})", "invalid number of argument"},
        {"obj.drawpoly({" + twenty + ", 5})", "invalid number of argument"},
        {"obj.drawpoly({" + twenty + ", " + twentyEight + "})", "invalid number of argument"},
        {"obj.drawpoly({" + twentyEight + ", " + twenty + "})", "invalid number of argument"},
        {"obj.drawpoly({5})", "argument not table"},
        {"obj.drawpoly({})", "argument not table"},
        {"obj.drawpoly({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 'x'}})", "bad argument"},
        {"obj.drawpoly(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)", "bad argument #12"},
        {"obj.drawpoly(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)", "bad argument #14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string failure = error(c.call, solid(8, 8, colour).upload());
        EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
    }
    // Without an object image a textured quad draws nothing and raises nothing.
    EXPECT_EQ(error("obj.drawpoly({" + twenty + "}) obj.drawpoly(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)"),
              "<no error>");
}

TEST_P(DrawHost, NothingToDrawAndNoEffectScript) {
    EXPECT_NE(error("obj.draw('x')").find("bad argument #1"), std::string::npos);
    EXPECT_EQ(values("1", nullptr, "obj.draw()"), "1") << "no object image: nothing happens";
    Effect::ScriptRecord file{
        .name = "動き", .text = "obj.draw() return 1", .engine = service->findScriptPlugin(GetParam().c_str())};
    try {
        Effect::runScriptMovement({.record = &file}, "test");
        ADD_FAILURE() << "ran";
    } catch (const std::exception& failure) {
        EXPECT_NE(std::string(failure.what()).find("not effect script."), std::string::npos) << failure.what();
    }
}

} // namespace
