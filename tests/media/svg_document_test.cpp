// SVG documents: which files count, the single-colour check and recolouring (fills as attributes
// and in "style"), root sizes, drawing into work images, broken files, and what an outside file
// may reach.
#include "foundation/exception.h"
#include "media/resource_buffer.h"
#include "media/svg_color.h"
#include "media/svg_document.h"
#include "tests/captured_log.h"
#include "tests/media/gpu_fixture.h"
#include "tests/test_support.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

namespace MediaTest {
namespace {

using Media::SvgDocument;
using System::ColorRGBA;

// Wraps shapes in a root element. Passing rootAttributes replaces the default viewBox instead of
// adding to it, which is how a test gets a root without one.
std::string svg(const std::string& body, const std::string& rootAttributes = R"(viewBox="0 0 10 10")") {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + rootAttributes + ">" + body + "</svg>";
}

// Premultiplied bytes of a Cairo drawing, as R, G, B, A.
class CairoImage {
public:
    // Owns the surface and the context drawing on it, and frees both in its destructor.
    CairoImage(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cairo_(cairo_create(surface_)) {}
    ~CairoImage() {
        cairo_destroy(cairo_);
        cairo_surface_destroy(surface_);
    }
    // Lent to the caller, who must not destroy it.
    cairo_t* cairo() const { return cairo_; }
    std::array<int, 4> at(int x, int y) const {
        // Cairo may hold back drawing operations; flushing makes sure that they are in memory
        // before the bytes are read directly.
        cairo_surface_flush(surface_);
        // The stride is counted in bytes and may exceed width x 4, so the row is found on a byte
        // pointer before the cast to words.
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        // ARGB32 is a native-endian 32-bit word with alpha in the top byte. Shifting the word
        // gives the same channels on any byte order: 0x80000080 becomes {0, 0, 128, 128}.
        const std::uint32_t word = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {int(word >> 16 & 0xff), int(word >> 8 & 0xff), int(word & 0xff), int(word >> 24)};
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cairo_;
};

// Only the last extension of the file name decides, in any letter case. A dot in a folder name
// does not count, and neither does a bare "svg" without a dot.
TEST(SvgFiles, OnlyTheExtensionSvgCounts) {
    const std::pair<const char*, bool> cases[] = {
        {"figure.svg", true}, {"/a/b/FIGURE.SVG", true}, {"x.Svg", true},    {"figure.svgz", false},
        {"svg", false},       {"figure.svg.png", false}, {"figure.", false}, {"folder.svg/figure", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(SvgDocument::isSvgFile(path), expected) << path;
}

TEST(SvgFiles, ColoursAreReadInEveryFormASvgMayUse) {
    // Short hex digits are doubled, so the 8 of #f008 is 0x88 = 136, while the 80 of #ff000080 is
    // 128. Names ignore letter case, surrounding spaces and a trailing !important.
    const std::pair<const char*, ColorRGBA> cases[] = {
        {"red", {1, 0, 0, 1}},
        {" Green !important", {0, 128 / 255.0f, 0, 1}},
        {"#F00", {1, 0, 0, 1}},
        {"#ff000080", {1, 0, 0, 128 / 255.0f}},
        {"#f008", {1, 0, 0, 136 / 255.0f}},
        {"rgb(255, 0, 0)", {1, 0, 0, 1}},
        {"rgba(255,0,0,0.5)", {1, 0, 0, 0.5f}},
        {"rgb(100% 0% 0% / 50%)", {1, 0, 0, 0.5f}},
        {"transparent", {0, 0, 0, 0}},
        {"AliceBlue", {240 / 255.0f, 248 / 255.0f, 1, 1}},
        {"yellowgreen", {154 / 255.0f, 205 / 255.0f, 50 / 255.0f, 1}},
        {"rebeccapurple", {102 / 255.0f, 51 / 255.0f, 153 / 255.0f, 1}},
    };
    for (const auto& [text, expected] : cases) {
        const auto color = Media::parseSvgColor(text);
        ASSERT_TRUE(color) << text;
        EXPECT_EQ(*color, expected) << text;
    }
    // Paints that name no fixed colour are refused in the same way as malformed ones: five hex
    // digits, two components, an empty text, or a word that merely begins like a colour name.
    for (const char* paint : {"none", "currentColor", "url(#gradient)", "inherit", "#12345", "rgb(1,2)", "", "reddish"})
        EXPECT_FALSE(Media::parseSvgColor(paint)) << paint;
    // Opaque colours are written in the short hex form; any other alpha needs the rgba form to be
    // kept.
    EXPECT_EQ(Media::formatSvgColor({0, 0, 1, 1}), "#0000ff");
    EXPECT_EQ(Media::formatSvgColor({0, 0, 1, 0.5f}), "rgba(0,0,255,0.5)");
}

struct MonochromeCase {
    const char* name;
    std::string body;
    bool monochrome;
    // An alpha of 0 marks a case without fills, which the loop checks against white instead.
    ColorRGBA found;
};

// Counts distinct fill colours after parsing, so "red" and "#ff0000" are one. Strokes are not
// considered, nor are paints that are no solid colour, and a style declaration wins over the
// attribute of the same element.
TEST(SvgFiles, OneSolidFillColourMakesADocumentMonochrome) {
    const MonochromeCase cases[] = {
        {"one red fill",
         R"(<rect fill="red" width="5" height="5"/><g><rect fill="#ff0000" width="1" height="1"/></g>)",
         true,
         {1, 0, 0, 1}},
        {"fill in style", R"(<rect style="stroke:black;fill: red" width="5" height="5"/>)", true, {1, 0, 0, 1}},
        {"style beats the attribute",
         R"(<rect fill="red" style="fill:blue" width="5" height="5"/>)",
         true,
         {0, 0, 1, 1}},
        {"two colours",
         R"(<rect fill="red" width="5" height="5"/><rect fill="blue" width="1" height="1"/>)",
         false,
         {1, 0, 0, 1}},
        {"attribute and style differ", R"(<rect fill="red"/><circle style="fill:#00f" r="1"/>)", false, {1, 0, 0, 1}},
        {"paints that are no colour",
         R"x(<rect fill="none"/><rect fill="url(#g)"/><rect fill="lime"/>)x",
         true,
         {0, 1, 0, 1}},
        {"no fill at all", R"(<rect width="5" height="5" stroke="red"/>)", true, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The two-argument constructor takes the SVG text itself; the second argument is only a
        // name.
        SvgDocument document(svg(c.body), "figure.svg");
        EXPECT_EQ(document.monochrome(), c.monochrome) << c.name;
        ColorRGBA found{0, 0, 0, 0};
        // Also reports the colour it found. When several differ, that is the first in document
        // order, as in the two-colour case, which expects red.
        SvgDocument::checkMonochrome(document.root(), found);
        if (c.found.alpha > 0) {
            EXPECT_EQ(found, c.found) << c.name;
        } else {
            // Without fills the root is given a white one.
            EXPECT_EQ(found, (ColorRGBA{1, 1, 1, 1})) << c.name;
        }
    }
}

// setColor does not ask whether the document is monochrome: it recolours each solid fill it meets,
// so callers who want mixed drawings left alone must check first, as the drawing test does.
TEST(SvgFiles, RecolouringKeepsEachFillsAlphaAndTheRestOfTheStyle) {
    SvgDocument document(svg(R"x(<rect fill="rgba(255,0,0,0.5)"/><rect style="stroke:red; fill:red ;opacity:1"/>)x"
                             R"(<rect fill="none"/>)"),
                         "figure.svg");
    ASSERT_FALSE(document.monochrome()); // two fills: red at half alpha and opaque red
    // The colour given is opaque, yet the first fill stays at 0.5: red, green and blue are
    // replaced and the alpha comes from the file.
    SvgDocument::setColor(document.root(), {0, 0, 1, 1});
    const std::string text = document.text();
    EXPECT_NE(text.find(R"x(fill="rgba(0,0,255,0.5)")x"), std::string::npos) << text;
    // Only the fill's value changes inside the style; the red stroke, the opacity and even the
    // uneven spacing remain.
    EXPECT_NE(text.find(R"(style="stroke:red; fill:#0000ff ;opacity:1")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(fill="none")"), std::string::npos) << text;
}

TEST(SvgFiles, DrawingFollowsColourAndSize) {
    struct Case {
        const char* name;
        std::string file;
        std::array<int, 4> inside; // premultiplied at (5, 5) of a 40 x 20 drawing
    };
    const Case cases[] = {
        {"red at half alpha turns blue",
         svg(R"x(<rect width="10" height="10" fill="rgba(255,0,0,0.5)"/>)x"),
         {0, 0, 128, 128}},
        {"two colours stay",
         svg(R"(<rect width="10" height="10" fill="#0f0"/><rect width="1" height="1" fill="red"/>)"),
         {0, 255, 0, 255}},
        {"no fill takes the colour", svg(R"(<rect width="10" height="10"/>)"), {0, 0, 255, 255}},
    };
    // The sampled point (15, 5) is user point (2.5, 2.5), clear of the small red square, so the
    // two-colour case shows plain green there.
    for (const auto& c : cases) {
        SvgDocument document(c.file, "figure.svg");
        // A document without fills also passes this check, because its root was given a white fill
        // that can now be recoloured.
        if (document.monochrome()) SvgDocument::setColor(document.root(), {0, 0, 1, 1});
        CairoImage image(40, 20);
        document.draw(image.cairo(), 40, 20);
        // viewBox 10 x 10 fitted into 40 x 20: 20 x 20, centred.
        const auto inside = image.at(15, 5);
        // Half-transparent blue is premultiplied, 0.5 x 255 = 127.5 in both blue and alpha, so a
        // difference of one is allowed for rounding.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(inside[i], c.inside[i], 1) << c.name << " component " << i;
        // The fitted drawing covers columns 10 to 29, so column 5 lies in the empty margin.
        EXPECT_EQ(image.at(5, 5)[3], 0) << c.name;
    }
}

// The declared encoding must be honoured when the tree is read, and the tree must still be
// drawable after recolouring. Blue instead of the file's red proves both.
TEST(SvgFiles, DocumentsInOtherEncodingsAreDrawn) {
    const std::string body = svg(R"(<title>図形</title><rect width="10" height="10" fill="red"/>)");
    std::string utf16 = "\xff\xfe"; // UTF-16 with a byte-order mark, little-endian
    // The declaration is plain ASCII, so every character becomes its own byte followed by a zero.
    for (char32_t c : std::u32string(U"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"))
        utf16 += {static_cast<char>(c), 0};
    const std::u16string wide =
        u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><title>\u56f3\u5f62</title>"
        u"<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>";
    // Low byte first, to agree with the byte-order mark; the two title characters are the ones
    // whose high byte is not zero.
    for (char16_t c : wide) utf16 += {static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-16", utf16},
        {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + svg(R"(<rect width="10" height="10" fill="red"/>)")},
        {"UTF-8", body},
    };
    for (const auto& [name, file] : cases) {
        SvgDocument document(file, "figure.svg");
        SvgDocument::setColor(document.root(), {0, 0, 1, 1});
        CairoImage image(10, 10);
        document.draw(image.cairo(), 10, 10);
        EXPECT_EQ(image.at(5, 5), (std::array<int, 4>{0, 0, 255, 255})) << name;
    }
}

// Puts files into a temporary folder of its own and reads back the images that createImage makes
// from them.
class SvgImages : public GpuTest {
protected:
    // Returns the full path, ready for createImage; the name may include a subfolder.
    std::string write(const std::string& name, const std::string& text) {
        const auto path = folder_.path() / name;
        TestSupport::writeFile(path, text);
        return path.string();
    }
    std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
    // Premultiplied pixel of the work image.
    static std::array<float, 4> at(Media::ResourceBuffer& image, std::uint32_t x, std::uint32_t y) {
        return pixel(*image.readImageBuffer(), x, y);
    }

private:
    TestSupport::TempDir folder_;
};

void expectNear(const std::array<float, 4>& actual, const std::array<float, 4>& expected, const char* what) {
    // Allows one 8-bit step, 1/255, plus a little for the conversion to floats.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1.0f / 255 + 1e-3f) << what << " component " << i;
}

TEST_F(SvgImages, AMonochromeFileIsDrawnInTheGivenColourKeepingItsAlpha) {
    const std::string file = write("half.svg", svg(R"(<rect width="10" height="10" style="fill:red;fill-opacity:1"/>)"
                                                   R"x(<rect width="10" height="5" fill="rgba(255,0,0,0.5)"/>)x"));
    // Two fills of different alpha are two colours: drawn as they are.
    auto image = SvgDocument::createImage(file, 10, 10, {0, 0, 1, 1}, Media::DxgiFormat::Unknown);
    // An ASSERT, since the pointer is dereferenced right after it.
    ASSERT_TRUE(image);
    // Asking for an Unknown format gives the working format of the service.
    EXPECT_EQ(image->format, service->pixelFormat);
    // Row 8 lies below the half-height second rectangle, so only the opaque one shows, still red
    // although blue was asked for.
    expectNear(at(*image, 5, 8), {1, 0, 0, 1}, "opaque red stays");

    const std::string single = write("single.svg", svg(R"x(<rect width="10" height="5" fill="rgba(255,0,0,0.5)"/>)x"));
    image = SvgDocument::createImage(single, 10, 10, {0, 0, 1, 1}, Media::DxgiFormat::Unknown);
    ASSERT_TRUE(image);
    // Blue at alpha 0.5 is stored premultiplied, so the blue channel is 0.5 as well.
    expectNear(at(*image, 5, 2), {0, 0, 0.5f, 0.5f}, "blue at the file's alpha");
    expectNear(at(*image, 5, 8), {0, 0, 0, 0}, "outside the shape");
}

// The two files hold the same square and differ only in the root's attributes, which decide
// whether it is scaled.
TEST_F(SvgImages, TheRootSizeIsSetToTheImageSize) {
    // With a size and no viewBox the shapes keep their user units; without a size the viewBox is
    // fitted into the image.
    const std::string sized =
        write("sized.svg", svg(R"(<rect width="5" height="5" fill="red"/>)", R"(width="10" height="10")"));
    auto image = SvgDocument::createImage(sized, 40, 20, {0, 1, 0, 1}, Media::DxgiFormat::Unknown);
    ASSERT_TRUE(image);
    expectNear(at(*image, 4, 4), {0, 1, 0, 1}, "sized: inside the 5 x 5 square");
    // Scaling the 10 x 10 root up to a height of 20 would double the square to 10 x 10 and cover
    // this point.
    expectNear(at(*image, 7, 7), {0, 0, 0, 0}, "sized: not scaled up");

    const std::string unsized = write("unsized.svg", svg(R"(<rect width="5" height="5" fill="red"/>)"));
    image = SvgDocument::createImage(unsized, 40, 20, {0, 1, 0, 1}, Media::DxgiFormat::Unknown);
    ASSERT_TRUE(image);
    // The scale is the smaller of 40 / 10 and 20 / 10, so the drawing is 20 x 20 and starts at
    // column (40 - 20) / 2 = 10. The square then spans columns 10 to 19 and rows 0 to 9.
    expectNear(at(*image, 15, 5), {0, 1, 0, 1}, "unsized: the square scaled to 10 x 10 from x 10");
    expectNear(at(*image, 5, 5), {0, 0, 0, 0}, "unsized: left of the centred drawing");
    expectNear(at(*image, 25, 5), {0, 0, 0, 0}, "unsized: right of the square");
}

// Failure is reported by an empty result and a log line, not by an exception, so callers have to
// test the result before using it.
TEST_F(SvgImages, ABrokenFileGivesNoImageAndAnErrorLine) {
    const std::string cases[] = {
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect></svg>", // not well-formed
        "<html><body/></html>", // not an SVG document
        "",
    };
    for (const auto& text : cases) {
        const std::string file = write("broken.svg", text);
        // Made anew for each text, so an error line from an earlier case cannot satisfy this one.
        TestSupport::CapturedLog log;
        EXPECT_FALSE(SvgDocument::createImage(file, 8, 8, {1, 1, 1, 1}, Media::DxgiFormat::Unknown)) << text;
        EXPECT_FALSE(log.texts("ERROR").empty()) << text;
        EXPECT_FALSE(SvgDocument::canLoad(file)) << text;
    }
    EXPECT_FALSE(SvgDocument::createImage(path("missing.svg"), 8, 8, {1, 1, 1, 1}, Media::DxgiFormat::Unknown));
    EXPECT_FALSE(SvgDocument::canLoad(path("missing.svg")));
    // A sound file is checked as well; otherwise a canLoad that refused everything would pass.
    EXPECT_TRUE(SvgDocument::canLoad(write("good.svg", svg("<rect width=\"1\" height=\"1\"/>"))));
}

// A small opaque PNG of one colour.
void writePng(const std::string& path, double r, double g, double b) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, r, g, b);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

// Refusing a reference does not fail the document: the picture is still made, with nothing drawn
// where the refused image would be.
TEST_F(SvgImages, ReferencesReachOnlyFilesBelowTheSvgsFolder) {
    std::filesystem::create_directories(path("figures/parts"));
    // Green for the permitted picture and red for the outside one, so the colour of a pixel tells
    // which file was read.
    writePng(path("figures/parts/inside.png"), 0, 1, 0);
    writePng(path("outside.png"), 1, 0, 0);
    const std::string file =
        write("figures/refs.svg", svg(R"(<image href="parts/inside.png" x="0" width="5" height="10"/>)"
                                      R"(<image href="../outside.png" x="5" width="5" height="10"/>)"
                                      R"(<image href="file:///etc/hostname" x="5" width="5" height="10"/>)"));
    auto image = SvgDocument::createImage(file, 10, 10, {1, 1, 1, 1}, Media::DxgiFormat::Unknown);
    ASSERT_TRUE(image);
    expectNear(at(*image, 2, 5), {0, 1, 0, 1}, "the picture beside the SVG");
    // Two refused references share this half, one relative and one absolute. The red picture does
    // exist, so following "../" would show here.
    expectNear(at(*image, 7, 5), {0, 0, 0, 0}, "the picture outside its folder");
}

TEST_F(SvgImages, EntitiesAreNeitherExpandedNorLoaded) {
    // Lies one level above the SVG's folder, where the entity's relative path points.
    TestSupport::writeFile(path("secret.txt"), "SECRET-CONTENT");
    const std::string file =
        write("figures/entity.svg", "<!DOCTYPE svg [<!ENTITY secret SYSTEM \"../secret.txt\">]>" +
                                        svg(R"(<rect width="10" height="10"/><text>&secret;</text>)"));
    // The tree keeps the entity as a reference: the outside file is never read into it.
    SvgDocument document(file);
    EXPECT_EQ(document.text().find("SECRET-CONTENT"), std::string::npos);
    // Finding the reference itself shows that the text element was kept and not just dropped,
    // which would satisfy the previous check too.
    EXPECT_NE(document.text().find("&secret;"), std::string::npos);
    // librsvg will not load it either, and refuses the document.
    TestSupport::CapturedLog log;
    // Unlike a refused image, an external entity stops the whole drawing: there is no result, and
    // the error is logged.
    EXPECT_FALSE(SvgDocument::createImage(file, 10, 10, {1, 1, 1, 1}, Media::DxgiFormat::Unknown));
    EXPECT_FALSE(log.texts("ERROR").empty());
}

} // namespace
} // namespace MediaTest
