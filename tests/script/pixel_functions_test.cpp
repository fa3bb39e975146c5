// Scripts read, write and copy single pixels of the object image and the frame, on llvmpipe,
// against CPU references within 1/255.
#include "effect/script_runner.h"
#include "script/pixel_functions.h"
#include "tests/script/pixel_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <sstream>

namespace {

using namespace ScriptTest;

constexpr float byteStep = 1.0f / 255.0f;

// Empty text gives an empty list, so a call that answered nothing fails the size check in near.
// stod throws on a part that does not start with a number, such as "nil".
std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) out.push_back(std::stod(part));
    return out;
}

::testing::AssertionResult near(const std::string& got, const std::vector<double>& want, double tolerance) {
    const std::vector<double> values = numbers(got);
    if (values.size() != want.size()) return ::testing::AssertionFailure() << "got " << got;
    for (std::size_t k = 0; k < want.size(); ++k)
        if (std::fabs(values[k] - want[k]) > tolerance) return ::testing::AssertionFailure() << "got " << got;
    return ::testing::AssertionSuccess();
}

std::vector<double> asNumbers(const std::array<int, 4>& bytes) { return {bytes.begin(), bytes.end()}; }

// The blend rule of the pixel shaders on premultiplied pixels: d under p.
Rgba combine(Rgba d, Rgba p, int blend) {
    // Alpha follows the same rule in modes 0 to 3. In mode 0, half transparent red {0.5, 0, 0,
    // 0.5} over opaque white gives {1, 0.5, 0.5, 1}.
    const float over = d[3] * (1 - p[3]) + p[3];
    switch (blend) {
    case 0: return {d[0] * (1 - p[3]) + p[0], d[1] * (1 - p[3]) + p[1], d[2] * (1 - p[3]) + p[2], over};
    case 1: return {d[0] + p[0], d[1] + p[1], d[2] + p[2], over};
    // Nothing is clamped here, so a difference may fall below 0, just as the sum in mode 1 may
    // exceed 1.
    case 2: return {d[0] - p[0], d[1] - p[1], d[2] - p[2], over};
    case 3:
        // Equal to d * (1 - alpha + p) per channel, so a fully transparent black source leaves the
        // colour as it was.
        return {d[0] * (1 - p[3]) + d[0] * p[0], d[1] * (1 - p[3]) + d[1] * p[1], d[2] * (1 - p[3]) + d[2] * p[2],
                over};
    // Covers -1 as well as numbers without a rule, such as the 7 used in the tests: the source
    // replaces the pixel, alpha included.
    default: return p;
    }
}

// Premultiplied pixels with exact halves, some partly transparent.
Rgba objectPixel(int x, int y) {
    // Alpha cycles through 0.25, 0.5, 0.75 and 1. Pixel (2, 0) has alpha 0.75 and is {0.375,
    // 0.375, 0.5625, 0.75}.
    const float a = 0.25f * static_cast<float>(1 + (x + 2 * y) % 4);
    return {a * 0.5f, a * static_cast<float>(x) / 4.0f, a * 0.75f, a};
}
// Alpha rises with x from 0.5 to 0.875 across the four columns used, so no frame pixel is opaque
// and blending shows in alpha too. Pixel (3, 2) is {0.5, 0.25, 0.1875, 0.875}.
Rgba framePixel(int x, int y) {
    return {0.125f * static_cast<float>(x + 1), 0.25f, 0.0625f * static_cast<float>(y + 1), 0.5f + 0.125f * x};
}

class PixelScripts : public PixelHost {};
INSTANTIATE_TEST_SUITE_P(BothEngines, PixelScripts, ::testing::ValuesIn(engines));

// Coordinates outside the image read the nearest edge pixel, each axis on its own: (-5, 99999) on
// 100 by 50 reads (0, 49).
TEST_P(PixelScripts, GetPixelClampsItsCoordinatesToTheImageOfEitherTarget) {
    // Red depends on x alone and green on y alone, so a wrong coordinate on either axis shows.
    // Pixel (99, 25) reads about 197, 100, 64, 255.
    const FloatImage image = filled(100, 50, [](int x, int y) { return Rgba{x / 128.0f, y / 64.0f, 0.25f, 1}; });
    setFrame(image);
    struct Case {
        int x, y, readX, readY;
    };
    const Case cases[] = {{-5, 99999, 0, 49}, {99999, -3, 99, 0}, {10, 20, 10, 20},
                          {150, 25, 99, 25},  {0, 0, 0, 0},       {99, 49, 99, 49}};
    // Object and frame hold the same pixels, so one table of expectations serves both targets.
    for (const char* target : {"object", "frm"}) {
        Effect::ImageHandle object = image.upload();
        for (const Case& c : cases) {
            const std::string call = "obj.getpixel(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", 'rgb')";
            const std::string setup = "obj.pixeloption('get', '" + std::string(target) + "')";
            EXPECT_TRUE(near(values(call, &object, setup), asNumbers(straightBytes(image.at(c.readX, c.readY))), 1))
                << target << " " << c.x << "," << c.y;
        }
    }
}

// Takes straight bytes and returns one of three values, with channel from 0 to 2. White scales to
// about 4096 in R, G and B; the first row of weights adds up to 1 and the other two to 0, which
// gives 4096, 0, 0.
int referenceYc(float r, float g, float b, int channel) {
    const float s = 16.062746f;
    const float R = r * s, G = g * s, B = b * s;
    const float v[3] = {0.299f * R + 0.587f * G + 0.114f * B, -0.169f * R - 0.331f * G + 0.5f * B,
                        0.5f * R - 0.419f * G - 0.081f * B};
    return static_cast<int>(std::lroundf(v[channel]));
}

// Reads the same pixel as packed colour with alpha, as bytes and as yc, choosing the type once by
// the third argument and once by pixeloption.
TEST_P(PixelScripts, TheThreePixelTypesOnOnePixel) {
    struct Case {
        const char* name;
        Rgba pixel; // premultiplied
    };
    const Case cases[] = {
        {"opaque white", {1, 1, 1, 1}},
        {"half transparent", {0.25f, 0.5f, 0.125f, 0.5f}},
        {"alpha 0 with colour left in", {0.25f, 0.5f, 0.125f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The half transparent pixel becomes 128, 255, 64, 128. The one with alpha 0 becomes four
        // zeros, so reads must drop the colour still stored in it.
        const auto bytes = straightBytes(c.pixel);
        Effect::ImageHandle object = solid(1, 1, c.pixel).upload();
        // Red is in the high byte and blue in the low one: 128, 255, 64 packs to 8453952. Alpha is
        // returned apart from it, as a fraction from 0 to 1.
        const double colour = bytes[0] * 65536.0 + bytes[1] * 256.0 + bytes[2];
        EXPECT_TRUE(near(values("obj.getpixel(0, 0)", &object), {colour, bytes[3] / 255.0}, 1e-6));
        EXPECT_TRUE(near(values("obj.getpixel(0, 0, 'rgb')", &object), asNumbers(bytes), 0));
        EXPECT_TRUE(near(values("obj.getpixel(0, 0)", &object, "obj.pixeloption('type', 'rgb')"), asNumbers(bytes), 0));
        const std::vector<double> yc = {static_cast<double>(referenceYc(bytes[0], bytes[1], bytes[2], 0)),
                                        static_cast<double>(referenceYc(bytes[0], bytes[1], bytes[2], 1)),
                                        static_cast<double>(referenceYc(bytes[0], bytes[1], bytes[2], 2)),
                                        static_cast<double>(std::lroundf(bytes[3] * 16.062746f))};
        EXPECT_TRUE(near(values("obj.getpixel(0, 0, 'yc')", &object), yc, 0));
        EXPECT_TRUE(near(values("obj.getpixel(0, 0)", &object, "obj.pixeloption('type', 'yc')"), yc, 0));
        EXPECT_TRUE(near(values("obj.getpixel(0, 0, 'other')", &object, "obj.pixeloption('type', 'yc')"),
                         {colour, bytes[3] / 255.0}, 1e-6))
            << "a third argument overrides the type for the call";
    }
    Effect::ImageHandle white = solid(1, 1, {1, 1, 1, 1}).upload();
    EXPECT_TRUE(near(values("obj.getpixel(0, 0, 'yc')", &white), {4096, 0, 0, 4096}, 1));
    EXPECT_EQ(values("obj.getpixel(0, 0)", &white), "16777215,1");
}

// Called without arguments, getpixel answers the size of the get target and putpixel that of the
// put target. Object and frame differ in size so that the answer tells which one was asked.
TEST_P(PixelScripts, SizeFormsAndMissingImagesAnswerNothing) {
    setFrame(solid(5, 4, {0, 0, 0, 1}));
    Effect::ImageHandle object = solid(3, 2, {1, 1, 1, 1}).upload();
    EXPECT_EQ(values("obj.getpixel()", &object), "3,2");
    EXPECT_EQ(values("obj.putpixel()", &object), "3,2");
    EXPECT_EQ(values("obj.getpixel()", &object, "obj.pixeloption('get', 'framebuffer')"), "5,4");
    EXPECT_EQ(values("obj.putpixel()", &object, "obj.pixeloption('put', 'frm')"), "5,4");
    // A target name that is not recognised raises nothing; the read stays on the object.
    EXPECT_EQ(values("obj.getpixel()", &object, "obj.pixeloption('get', 'Framebuffer')"), "3,2") << "names are exact";
    // No object image: every object form does nothing and answers nothing.
    EXPECT_EQ(values("select('#', obj.getpixel()), select('#', obj.getpixel(0, 0)), select('#', obj.putpixel())"),
              "0,0,0");
    // The setup writes without an object image. Reaching the record shows that those calls return
    // quietly instead of raising.
    EXPECT_EQ(values("'ran'", nullptr, "obj.putpixel(0, 0, 0xffffff, 1) obj.copypixel(0, 0, 1, 1)"), "ran");
}

// An unknown option name raises, while an unknown value for 'type' is accepted and reads as packed
// colour with alpha. Leaving the value out is an argument error.
TEST_P(PixelScripts, PixelOptionNamesAreExact) {
    for (const char* code :
         {"obj.pixeloption('Type', 'rgb')", "obj.pixeloption('', 'x')", "obj.pixeloption('types')"}) {
        const std::string message = error(code);
        EXPECT_TRUE(message.ends_with("unsupported")) << code << ": " << message;
    }
    Effect::ImageHandle object = solid(1, 1, {1, 1, 1, 1}).upload();
    EXPECT_EQ(values("obj.getpixel(0, 0)", &object, "obj.pixeloption('type', 'RGB')"), "16777215,1");
    EXPECT_NE(error("obj.pixeloption('type')").find("bad argument #2"), std::string::npos);
}

// Reads come from a CPU copy made at the first getpixel. A write changes the image but not that
// copy, and setting the get target, even to the same one, makes the next read fetch again.
TEST_P(PixelScripts, ReadsSeeTheLastReadBackUntilTheGetTargetIsSetAgain) {
    Effect::ImageHandle object = solid(2, 2, {1, 1, 1, 1}).upload();
    runWith(std::move(object), R"(
local function get() return table.concat({obj.getpixel(0, 0, 'rgb')}, ',') end
record(get())
obj.putpixel(0, 0, 0xFF0000, 1)
record(get())
obj.pixeloption('get', 'object')
record(get()))");
    // The second entry is still white although the pixel is already red in the image.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"255,255,255,255", "255,255,255,255", "255,0,0,255"}));
}

// renew(): the object image is destroyed and a new one of its size, mid-grey, is made at the same
// address, as an allocator may well do.
int renewFunction(lua_State*) {
    Plugin::ScriptPluginInstance* instance = Plugin::currentScriptInstance();
    // release() gives up ownership but keeps the storage allocated, so that the new image can be
    // built in the same place.
    Media::ResourceBuffer* place = instance->objectImage.release();
    // The size has to be read before the destructor runs, since the object is gone afterwards.
    const std::uint32_t width = place->width, height = place->height;
    place->~ResourceBuffer();
    auto* renewed = new (place) Media::ResourceBuffer(width, height);
    // The handle owns the object at the old address again, so the instance later frees it like any
    // other image.
    instance->objectImage.reset(renewed);
    const auto grey = solid(static_cast<int>(width), static_cast<int>(height), {0.5f, 0.5f, 0.5f, 1}).toImage();
    renewed->upload(*grey, "renew");
    return 0;
}

// The image pointer and size are the same before and after renew(), so a copy recognised by these
// alone would answer white again. The grey of 0.5 reads as 128, because 127.5 rounds up.
TEST_P(PixelScripts, APixelCopyIsNotTakenForANewImageInTheOldOnesPlace) {
    // The scoped object has to live through the run, as the script calls renew by name.
    Plugin::ScopedScriptFunction renew{true, "renew", &Plugin::guarded<&renewFunction>};
    Effect::ImageHandle object = solid(2, 2, {1, 1, 1, 1}).upload();
    runWith(std::move(object), R"(
record(table.concat({obj.getpixel(1, 1, 'rgb')}, ','))
renew()
record(table.concat({obj.getpixel(1, 1, 'rgb')}, ',')))");
    EXPECT_EQ(recorded(), (std::vector<std::string>{"255,255,255,255", "128,128,128,255"}));
}

// The ways a pixel gets written: a given colour, a copy inside the object, a copy from the frame
// to the object and one from the object to the frame. They differ in which images the shader reads
// and writes.
enum class Write { Put, CopyWithin, CopyFromFrame, CopyIntoFrame };

struct BlendCase {
    Write write;
    // Null means that the code is built from the blend number; an empty text leaves the blend
    // unset to test the default.
    const char* setup; // sets the blend
    int blend; // the one the shader applies
};

class PixelBlends : public PixelHost {};

// Writes pixel (1, 1) by each route under each blend and compares the whole target, so a change to
// a neighbouring pixel fails as well.
TEST_P(PixelBlends, EveryWriteCombinesByTheBlendRule) {
    // Besides the plain numbers, the table checks that pixeloption('blend') without a value goes
    // back to the default and that a script that sets no blend gets replacement.
    const BlendCase table[] = {
        {Write::Put, "obj.pixeloption('blend', -1)", -1},
        {Write::Put, "obj.pixeloption('blend', 0)", 0},
        {Write::Put, "obj.pixeloption('blend', 1)", 1},
        {Write::Put, "obj.pixeloption('blend', 2)", 2},
        {Write::Put, "obj.pixeloption('blend', 3)", 3},
        {Write::Put, "obj.pixeloption('blend', 7)", 7},
        {Write::Put, "obj.pixeloption('blend', 3) obj.pixeloption('blend')", -1},
        {Write::Put, "", -1},
    };
    std::vector<BlendCase> cases(std::begin(table), std::end(table));
    // Adds 18 cases, three copy routes by six blends, to the 8 above. The copies get -1 by setting
    // nothing.
    for (Write write : {Write::CopyWithin, Write::CopyFromFrame, Write::CopyIntoFrame})
        for (int blend : {-1, 0, 1, 2, 3, 7}) cases.push_back({write, blend == -1 ? "" : nullptr, blend});

    const FloatImage objectImage = filled(3, 2, objectPixel);
    const FloatImage frameImage = filled(4, 3, framePixel);
    for (const BlendCase& c : cases) {
        const std::string blendCode =
            c.setup ? std::string(c.setup) : "obj.pixeloption('blend', " + std::to_string(c.blend) + ")";
        SCOPED_TRACE(static_cast<int>(c.write));
        SCOPED_TRACE(blendCode);
        // The frame is drawn again for each case, because a copy into it changes the pixels the
        // next case would start from.
        setFrame(frameImage);
        std::string code = blendCode + " ";
        Rgba source{};
        bool intoFrame = false;
        switch (c.write) {
        case Write::Put:
            code += "obj.pixeloption('type', 'rgb') obj.putpixel(1, 1, 64, 128, 255, 128)";
            // 64, 128, 255 at alpha 128, premultiplied.
            source = {64 / 255.0f * (128 / 255.0f), 128 / 255.0f * (128 / 255.0f), 128 / 255.0f, 128 / 255.0f};
            break;
        case Write::CopyWithin:
            code += "obj.copypixel(1, 1, 2, 0)";
            source = objectImage.at(2, 0);
            break;
        case Write::CopyFromFrame:
            code += "obj.pixeloption('get', 'frm') obj.copypixel(1, 1, 3, 2)";
            source = frameImage.at(3, 2);
            break;
        case Write::CopyIntoFrame:
            code += "obj.pixeloption('put', 'frm') obj.copypixel(1, 1, 2, 1)";
            source = objectImage.at(2, 1);
            intoFrame = true;
            break;
        }
        Effect::ImageHandle after = runWith(objectImage.upload(), code);
        // The expected pixel starts from the target's own old value, so it must come from the
        // image written to, not the one read.
        const FloatImage& target = intoFrame ? frameImage : objectImage;
        const FloatImage result = intoFrame ? readFrame() : MediaTest::readImage(*after);
        // With blend 1, the copy within the object adds {0.375, 0.375, 0.5625, 0.75} to {0.5,
        // 0.25, 0.75, 1} and expects {0.875, 0.625, 1.3125, 1}. The blue above 1 must survive in
        // the image.
        EXPECT_TRUE(MediaTest::matches(
            result,
            [&](int x, int y) {
                return x == 1 && y == 1 ? combine(target.at(x, y), source, c.blend) : target.at(x, y);
            },
            byteStep));
        // A write to the object must leave the frame alone, even when the frame was the source of
        // the copy.
        if (!intoFrame) {
            EXPECT_TRUE(MediaTest::matches(readFrame(), [&](int x, int y) { return frameImage.at(x, y); }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, PixelBlends, ::testing::ValuesIn(engines));

// Scripts give straight colour and the image must hold it multiplied by alpha. Apart from the
// first row no blend is set, so the white pixel underneath does not show in the result.
TEST_P(PixelScripts, PutColourFormsArePremultiplied) {
    struct Case {
        const char* code;
        Rgba expected;
    };
    constexpr double k = 255.0 / 4096.0;
    // Rounds to a whole byte before dividing by 255, so multiplying by alpha comes after the
    // rounding. The red of the yc row is 2048 - 701 = 1347, which scales to 83.86 and becomes 84 /
    // 255.
    const auto ycChannel = [&](double v) { return static_cast<float>(std::lround(v * k)) / 255.0f; };
    // 2048 scales to 127.5, which rounds up to 128, so the expected alpha is 128 / 255 and not
    // exactly one half.
    const float ycAlpha = static_cast<float>(std::lroundf(2048 * 0.06225586f)) / 255.0f;
    const Case cases[] = {
        {"obj.pixeloption('blend', 0) obj.putpixel(0, 0, 0xFF0000, 0.5)", {1, 0.5f, 0.5f, 1}},
        {"obj.putpixel(0, 0, 0x336699, 1)", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
        {"obj.putpixel(0, 0, 0xFF0000, 1.5)", {1.5f, 0, 0, 1.5f}}, // alpha as given; the half image keeps it
        {"obj.pixeloption('type', 'rgb') obj.putpixel(0, 0, 255, 0, 51, 102)", {1 * 0.4f, 0, 0.2f * 0.4f, 0.4f}},
        {"obj.pixeloption('type', 'yc') obj.putpixel(0, 0, 2048, 1000, -500, 2048)",
         {ycChannel(2048 + 1.402 * -500) * ycAlpha, ycChannel(2048 - 0.344 * 1000 - 0.714 * -500) * ycAlpha,
          ycChannel(2048 + 1.722 * 1000) * ycAlpha, ycAlpha}},
    };
    for (const Case& c : cases) {
        Effect::ImageHandle after = runWith(solid(1, 1, {1, 1, 1, 1}).upload(), c.code);
        EXPECT_TRUE(MediaTest::matches(
            MediaTest::readImage(*after), [&](int, int) { return c.expected; }, byteStep))
            << c.code;
    }
}

// A destination outside the image is ignored, unlike a getpixel coordinate, which is clamped. A
// source outside counts as transparent black, and since the default blend replaces, the
// destination pixel is cleared.
TEST_P(PixelScripts, WritesOutsideAnImageChangeNothingAndReadsThereGiveZero) {
    const FloatImage objectImage = filled(3, 2, objectPixel);
    const FloatImage frameImage = filled(4, 3, framePixel);
    struct Case {
        const char* code;
        int x, y; // the pixel that changes to transparent black; -1: none
    };
    // The object is 3 by 2 and the frame 4 by 3, so x = 3 is outside the object but inside the
    // frame. The last row checks that the destination is measured against the object even when the
    // source is the frame.
    const Case cases[] = {
        {"obj.putpixel(-1, 0, 0xffffff, 1)", -1, -1},
        {"obj.putpixel(3, 0, 0xffffff, 1)", -1, -1},
        {"obj.putpixel(0, 2, 0xffffff, 1)", -1, -1},
        {"obj.putpixel(0, -1, 0xffffff, 1)", -1, -1},
        {"obj.copypixel(-1, 0, 0, 0)", -1, -1},
        {"obj.copypixel(3, 1, 0, 0)", -1, -1},
        {"obj.copypixel(0, 0, -1, 0)", 0, 0},
        {"obj.copypixel(2, 1, 0, 2)", 2, 1},
        {"obj.pixeloption('get', 'frm') obj.copypixel(1, 0, 4, 0)", 1, 0},
        {"obj.pixeloption('get', 'frm') obj.copypixel(3, 0, 0, 0)", -1, -1},
    };
    for (const Case& c : cases) {
        setFrame(frameImage);
        Effect::ImageHandle after = runWith(objectImage.upload(), c.code);
        EXPECT_TRUE(MediaTest::matches(
            MediaTest::readImage(*after),
            [&](int x, int y) {
                return x == c.x && y == c.y ? Rgba{0, 0, 0, 0} : objectImage.at(x, y);
            },
            byteStep))
            << c.code;
    }
    // (4, 0) and (0, 3) lie one past the last column and the last row of the frame.
    setFrame(frameImage);
    runWith(objectImage.upload(),
            "obj.pixeloption('put', 'frm') obj.putpixel(4, 0, 0xffffff, 1) obj.putpixel(0, 3, 0, 1)");
    EXPECT_TRUE(MediaTest::matches(readFrame(), [&](int x, int y) { return frameImage.at(x, y); }));
}

// When source and destination are both the frame, the copy has to manage with slot 0 alone. An
// image bound to slot 1 beforehand shows whether that slot was touched.
TEST_P(PixelScripts, ACopyWithinTheFrameNeverBindsASecondImage) {
    const FloatImage frameImage = filled(4, 3, framePixel);
    setFrame(frameImage);
    auto sentinel = solid(1, 1, {1, 1, 1, 1}).upload();
    gpu.setComputeUnorderedAccessView(1, *sentinel);
    // A format of 0 means that nothing is bound. Without this check the later one on slot 1 would
    // prove nothing if the binding had not taken hold.
    ASSERT_NE(gpu.storageFormatAt(1).format, 0u);
    runWith(solid(2, 2, {1, 1, 1, 1}).upload(),
            "obj.pixeloption('get', 'frm') obj.pixeloption('put', 'frm') obj.copypixel(0, 0, 3, 2)");
    EXPECT_NE(gpu.storageFormatAt(1).format, 0u) << "slot 1 was not touched";
    EXPECT_EQ(gpu.storageFormatAt(0).format, 0u) << "slot 0 is left unbound";
    EXPECT_TRUE(MediaTest::matches(
        readFrame(), [&](int x, int y) { return x == 0 && y == 0 ? frameImage.at(3, 2) : frameImage.at(x, y); },
        byteStep));

    // The counterpart from frame to object does use slot 1 and leaves it empty, which shows that
    // the check above can tell the two kinds of copy apart.
    runWith(solid(2, 2, {1, 1, 1, 1}).upload(), "obj.pixeloption('get', 'frm') obj.copypixel(0, 0, 3, 2)");
    EXPECT_EQ(gpu.storageFormatAt(1).format, 0u) << "the two-image copy binds slot 1 and unbinds it";
    EXPECT_EQ(gpu.storageFormatAt(0).format, 0u);
}

TEST_P(PixelScripts, AMultisampledFrameHasNoStorageView) {
    // The sample count has to be set before the texture is created, as it takes effect there.
    frame->samples = 4;
    frame->createTexture2D(4, 4);
    const std::string message =
        error("obj.pixeloption('put', 'frm') obj.putpixel(0, 0, 0xffffff, 1)", solid(1, 1, {1, 1, 1, 1}).upload());
    EXPECT_NE(message.find("glBindImageTexture() failed."), std::string::npos) << message;
    EXPECT_NE(message.find("Media::RenderBuffer::createUnorderedAccessView()"), std::string::npos) << message;
    // The failed bind must not leave anything in slot 0 for later work.
    EXPECT_EQ(gpu.storageFormatAt(0).format, 0u);
    // Reading the multisampled frame resolves it first.
    EXPECT_EQ(values("obj.getpixel(0, 0, 'rgb')", nullptr, "obj.pixeloption('get', 'frm')"), "0,0,0,0");
}

// Movement scripts run without a render target. Naming the frame or the temporary buffer must
// therefore raise, even for the size forms, while calls on the missing object image do nothing.
TEST_P(PixelScripts, AMovementScriptReachesNoFrame) {
    Effect::ScriptRecord record;
    record.engine = service->findScriptPlugin(GetParam().c_str());
    // Reuses one record and changes its text for each run. The run holds a pointer to the record,
    // which therefore has to outlive the call.
    const auto movement = [&](const std::string& text) {
        record.text = text;
        Effect::MovementRun run;
        run.record = &record;
        return Effect::runScriptMovement(run, "test");
    };
    for (const char* code :
         {"obj.pixeloption('get', 'frm') obj.getpixel()", "obj.pixeloption('get', 'frm') obj.getpixel(0, 0)",
          "obj.pixeloption('put', 'frm') obj.putpixel()", "obj.pixeloption('put', 'frm') obj.putpixel(0, 0, 0, 1)",
          "obj.pixeloption('put', 'frm') obj.copypixel(0, 0, 0, 0)", "obj.copybuffer('tmp', 'obj')",
          "obj.clearbuffer('framebuffer')", "obj.clearbuffer('tempbuffer')"}) {
        try {
            movement(code);
            // Reached when the script did not raise. ADD_FAILURE does not leave the test, so the
            // remaining snippets still run.
            ADD_FAILURE() << code << " ran";
        } catch (const std::exception& failure) {
            const std::string message = failure.what();
            EXPECT_NE(message.find("not effect script."), std::string::npos) << code << ": " << message;
            EXPECT_NE(message.find("Plugin::ScriptPluginInstance::getRenderVideoTarget"), std::string::npos) << code;
        }
    }
    // Both reads return no values, so the sum is 0 + 0 + 7. The 7 also shows that the writes
    // before it did not stop the script.
    EXPECT_EQ(movement("obj.putpixel(0, 0, 0, 1) obj.copypixel(0, 0, 1, 1) obj.clearbuffer('object') "
                       "return select('#', obj.getpixel()) + select('#', obj.getpixel(0, 0)) + 7"),
              7);
}

TEST(PixelValues, TypeNamesAndYcRoundTrip) {
    EXPECT_EQ(Plugin::PixelValues::typeOf("rgb", 3), 1);
    EXPECT_EQ(Plugin::PixelValues::typeOf("yc", 2), 2);
    // The length is passed separately, so a zero byte inside the text makes it a different name
    // instead of ending it early.
    EXPECT_EQ(Plugin::PixelValues::typeOf("yc\0", 3), 0) << "the whole text counts";
    EXPECT_EQ(Plugin::PixelValues::typeOf("", 0), 0);
    // Grey has no chroma, so the 1.722 of blue makes no difference and the way back is exact.
    for (int grey : {0, 1, 128, 254, 255}) {
        // Values are rounded on the way to yc: grey 1 scales to 16.06 and is kept as 16, which
        // comes back as about 0.996 of a byte. The tolerance below of one byte step leaves room
        // for that.
        const auto yc = Plugin::PixelValues::toYc(grey, grey, grey, 255);
        const auto back = Plugin::PixelValues::fromYc(yc[0], yc[1], yc[2], yc[3]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k] * 255.0f, grey, 1.01f) << grey;
        EXPECT_NEAR(back[3], 1.0f, 1e-6f);
    }
}

} // namespace
