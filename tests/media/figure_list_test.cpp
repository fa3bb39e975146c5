// The icon paths as Cairo paths (end-point arcs around their centres), the figure list built from
// them and the figure folder, and figures drawn into work images: outline or fill by the line
// width, the circle's half-pixel box, the background's scene size and masks.
#include "media/resource/figure_list.h"

#include "media/resource/path_data.h"
#include "tests/captured_log.h"
#include "tests/media/gpu_fixture.h"
#include "tests/test_support.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace MediaTest {
namespace {

using Resource::FigureEntry;
using Resource::FigureList;
using Resource::PathData;

// Made on the first call and then shared. Tests compare list entries with these pointers, so every
// list has to be filled from this one set.
const std::vector<std::shared_ptr<const PathData>>& iconPaths() {
    static const auto paths = Resource::createIconPaths();
    return paths;
}

// The list made from an empty folder holds only the eight built-in figures. Drawing tests use its
// indices: 0 background, 1 circle, 2 square, 3 triangle, 6 star. From 1 on, entry n uses icon path
// n - 1.
const FigureList& builtinFigures() {
    static const FigureList list = [] {
        TestSupport::TempDir empty;
        FigureList filled;
        Resource::fillFigureList(filled, iconPaths(), empty.str());
        return filled;
    }();
    return list;
}

// A Cairo context holding the path, for asking what it covers.
struct PathProbe {
    // One pixel of surface is enough, because Cairo's fill tests and extents work on the path
    // alone and ignore the size of the surface.
    explicit PathProbe(const PathData& path, double left, double top, double width, double height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cairo(cairo_create(surface)) {
        auto geometry = path.createPathGeometry(left, top, width, height);
        // Cairo copies the segments into the context, so the geometry may be released when the
        // constructor ends.
        cairo_append_path(cairo, geometry.get());
    }
    ~PathProbe() {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
    }
    bool inside(double x, double y) const { return cairo_in_fill(cairo, x, y); }
    // Left, top, right and bottom of the filled area, in that order.
    std::array<double, 4> extents() const {
        std::array<double, 4> e{};
        cairo_fill_extents(cairo, &e[0], &e[1], &e[2], &e[3]);
        return e;
    }
    // Has to stay declared before cairo: members are initialised in declaration order, and the
    // context is created on this surface.
    cairo_surface_t* surface;
    cairo_t* cairo;
};

// Path 6, the heart, is missing from the table; the arc test below probes it point by point.
TEST(IconPaths, EachShapeFillsItsDesignBoxWhereItShould) {
    ASSERT_EQ(iconPaths().size(), 8u);
    struct Case {
        int index;
        const char* shape;
        float ratio;
        std::array<double, 4> extents; // in the rectangle (0, 0, 200, 200)
    };
    // The polygon corners lie on a circle of radius 100 around (100, 100). With s60 = 0.866 the
    // triangle spans x from 13.4 to 186.6, and its base lies at 100 + 100 * cos(60°) = 150. The
    // pentagon and star reach x = 195.1 and end at y = 180.9.
    const double s60 = std::sin(M_PI / 3), s72 = std::sin(2 * M_PI / 5);
    const Case cases[] = {
        {0, "circle", 1, {0, 0, 200, 200}},
        {1, "square", 1, {0, 0, 200, 200}},
        {2, "triangle", 0.5f, {100 - 100 * s60, 0, 100 + 100 * s60, 150}},
        {3,
         "pentagon",
         static_cast<float>(std::sin(54 * M_PI / 180)),
         {100 - 100 * s72, 0, 100 + 100 * s72, 100 + 100 * std::cos(M_PI / 5)}},
        {4, "hexagon", static_cast<float>(s60), {100 - 100 * s60, 0, 100 + 100 * s60, 200}},
        {5,
         "star",
         static_cast<float>(std::sin(M_PI / 10)),
         {100 - 100 * s72, 0, 100 + 100 * s72, 100 + 100 * std::cos(M_PI / 5)}},
        {7, "diamond", 1, {0, 0, 200, 200}},
    };
    for (const auto& c : cases) {
        const PathData& path = *iconPaths()[static_cast<std::size_t>(c.index)];
        EXPECT_FLOAT_EQ(path.inscribedRatio, c.ratio) << c.shape;
        const auto e = PathProbe(path, 0, 0, 200, 200).extents();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(e[i], c.extents[i], 0.6) << c.shape << " extent " << i;
    }
}

TEST(IconPaths, ArcsGoClockwiseAroundTheirCentres) {
    // The circle's two half arcs: a round shape, not a lens or a half disc.
    PathProbe circle(*iconPaths()[0], 0.5, 0.5, 100, 100);
    EXPECT_TRUE(circle.inside(50.5, 50.5));
    EXPECT_TRUE(circle.inside(50.5, 1.0));
    EXPECT_TRUE(circle.inside(50.5, 100.0));
    EXPECT_TRUE(circle.inside(1.0, 50.5));
    // Centre (50.5, 50.5), radius 50: the point (5, 5) is 45.5 away on both axes, about 64 in all.
    EXPECT_FALSE(circle.inside(5, 5)) << "the corners lie outside a circle";
    EXPECT_FALSE(circle.inside(96, 96));

    // The heart's lobes bulge upwards (clockwise from left to right) above its dip at (0.5, 0.3).
    // Design coordinates times 100.
    PathProbe heart(*iconPaths()[6], 9, 9, 82, 82);
    EXPECT_TRUE(heart.inside(30, 20)) << "left lobe";
    EXPECT_TRUE(heart.inside(70, 20)) << "right lobe";
    EXPECT_FALSE(heart.inside(50, 20)) << "the dip between the lobes";
    EXPECT_TRUE(heart.inside(50, 80));
    EXPECT_FALSE(heart.inside(15, 80));
    const auto e = heart.extents();
    EXPECT_NEAR(e[3], 90, 0.5) << "the tip at 0.9";
    EXPECT_LT(e[1], 15) << "the lobes rise above the arcs' end points";

    // Radii too short for their end points grow until the arc just reaches: a half circle.
    PathData narrow(0, 0, 1, 1, 1);
    // The end points are 1 apart, so an arc of radius 0.1 cannot join them. Scaled up five times
    // to 0.5 it just does, which in the box of 100 gives radius 50 around (50, 50).
    narrow.moveTo(0, 0.5f);
    narrow.arcTo(0.1f, 0.1f, 0, false, 1, 0.5f);
    narrow.closePath();
    PathProbe half(narrow, 0, 0, 100, 100);
    EXPECT_TRUE(half.inside(50, 5)) << "clockwise from left to right passes the top";
    // This point lies below the closing line at y = 50, so it would only be inside if the arc had
    // run the other way round.
    EXPECT_FALSE(half.inside(50, 55));
    EXPECT_NEAR(half.extents()[1], 0, 0.5);
}

TEST(IconPaths, QuadraticCurvesKeepTheirShape) {
    // The quadratic from (0, 1) over (0.5, -1) to (1, 1) peaks at y = 0 for x = 0.5.
    PathData curve(0, 0, 1, 1, 1);
    curve.moveTo(0, 1);
    // Cairo has only cubic curves, so the control point must be converted. Used unchanged for both
    // cubic control points, it would put the peak at 0.25 - 0.75 = -0.5 and the top extent at -50
    // instead of 0.
    curve.bezier2To(0.5f, -1, 1, 1);
    curve.closePath();
    PathProbe probe(curve, 0, 0, 100, 100);
    EXPECT_NEAR(probe.extents()[1], 0, 0.5);
    EXPECT_TRUE(probe.inside(50, 2));
    // At t = 0.1 the height is 0.81 * 1 + 0.18 * -1 + 0.01 * 1 = 0.64. Since y grows downwards,
    // the filled part at x = 10 lies between 64 and the closing line at 100.
    EXPECT_FALSE(probe.inside(10, 30)) << "the curve at x = 10 is at y = 64";
    EXPECT_TRUE(probe.inside(10, 70));
}

TEST(FigureList, BuiltinsFirstThenTheFolderInNameOrderWithoutTakenNames) {
    TestSupport::TempDir folder;
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)";
    // Written out of order on purpose of the check: "C.SVG" shows that the extension's case is
    // ignored, ".svg" has no name left, "円.svg" clashes with a built-in, and the last two have
    // other extensions.
    for (const char* name : {"b.svg", "a.svg", "C.SVG", "円.svg", ".svg", "note.txt", "d.svgz"})
        TestSupport::writeFile(folder.path() / name, svg);
    TestSupport::CapturedLog log;
    FigureList list;
    Resource::fillFigureList(list, iconPaths(), folder.str());

    // The eight built-ins keep their fixed order. The files follow by character code, which puts
    // the capital C before a and b.
    const std::vector<std::string> names{"背景", "円",     "四角形", "三角形", "五角形", "六角形",
                                         "星型", "ハート", "C",      "a",      "b"};
    ASSERT_EQ(list.entries.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(list.entries[i].name, names[i]);
        // A choice's value is the entry's position in the list, the same index the drawing
        // functions take.
        EXPECT_EQ(list.choices.at(names[i]), static_cast<int>(i)) << names[i];
    }
    const FigureEntry::Kind kinds[] = {FigureEntry::Background, FigureEntry::Circle, FigureEntry::Square};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.entries[static_cast<std::size_t>(i)].kind, kinds[i]);
    EXPECT_EQ(list.entries[0].path, iconPaths()[1]) << "the background is the square";
    EXPECT_EQ(list.entries[1].path, iconPaths()[0]);
    // Together with the check of entry 1 this pins the shift by one between figures and icon
    // paths. Entry 0 borrows the square's path, and the diamond, path 7, has no entry of its own.
    EXPECT_EQ(list.entries[7].path, iconPaths()[6]);
    EXPECT_EQ(list.entries[9].file, (folder.path() / "a.svg").string());
    // A figure from the folder carries its file's path in place of an icon path.
    EXPECT_EQ(list.entries[9].path, nullptr);
    EXPECT_EQ(list.entries[9].kind, FigureEntry::Shape);
    EXPECT_EQ(list.choices.labelOf(1), "円") << "a file cannot take a built-in's name";

    const auto warnings = log.texts("WARN");
    // Only the nameless file and the taken name are reported; files with another extension are
    // passed over silently.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("/.svg"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("円.svg"), std::string::npos) << warnings[1];
}

// ---- drawing

class FigureImage : public GpuTest {
protected:
    void TearDown() override {
        // The source is shared by the whole process, so it is cleared after each test, even one
        // that stopped early. Otherwise later backgrounds would take this test's scene size.
        Resource::setSceneSizeSource({});
        GpuTest::TearDown();
    }
    // Draws a built-in figure in opaque green and reads it back; null when no image was made,
    // which the callers check before using the pixels.
    static std::shared_ptr<Media::ImageBuffer> draw(int index, std::uint32_t width, std::uint32_t height,
                                                    float lineWidth, bool rounded = false) {
        auto image =
            Resource::createFigureImage(builtinFigures(), index, width, height, {0, 1, 0, 1}, lineWidth, rounded);
        return image ? image->readImageBuffer() : nullptr;
    }
    static float alphaAt(const Media::ImageBuffer& image, std::uint32_t x, std::uint32_t y) {
        return pixel(image, x, y)[3];
    }
};

TEST_F(FigureImage, ASquareIsAPlainFillOnceTheLineReachesHalfItsSide) {
    // Half of the shorter side, 50, is 25, so the line is just wide enough for the fill.
    const auto filled = draw(2, 100, 50, 25);
    ASSERT_TRUE(filled);
    ASSERT_EQ(filled->width, 100u);
    for (std::uint32_t y : {0u, 25u, 49u})
        for (std::uint32_t x : {0u, 50u, 99u}) EXPECT_EQ(pixel(*filled, x, y), (std::array<float, 4>{0, 1, 0, 1}));

    // A 10-wide outline inset by 5: the path runs through 5, the stroke covers 0 to 10.
    const auto outline = draw(2, 100, 50, 10);
    ASSERT_TRUE(outline);
    struct Probe {
        std::uint32_t x, y;
        float alpha;
    };
    // The probes sit on both sides of each inner edge. Pixel 9 spans 9 to 10 and is fully covered,
    // pixel 10 is clear; on the far sides the stroke starts at 90 across and at 40 down.
    const Probe probes[] = {{0, 25, 1},  {9, 25, 1}, {10, 25, 0}, {50, 25, 0}, {89, 25, 0}, {90, 25, 1},
                            {99, 25, 1}, {50, 0, 1}, {50, 9, 1},  {50, 10, 0}, {50, 39, 0}, {50, 40, 1}};
    for (const auto& p : probes) EXPECT_NEAR(alphaAt(*outline, p.x, p.y), p.alpha, 1e-3) << p.x << "," << p.y;
    EXPECT_EQ(pixel(*outline, 3, 3), (std::array<float, 4>{0, 1, 0, 1})) << "square corners";
}

TEST_F(FigureImage, AThickLineFillsATriangleUnlessItIsRounded) {
    // F = 0.5 x 100 = 50, not more than twice 30: filled, with its sharp top corner.
    const auto filled = draw(3, 100, 100, 30);
    ASSERT_TRUE(filled);
    EXPECT_NEAR(alphaAt(*filled, 50, 4), 1, 1e-3);
    EXPECT_NEAR(alphaAt(*filled, 50, 50), 1, 1e-3);
    // Close to the sharp right corner, which lies at about (93.3, 75).
    EXPECT_NEAR(alphaAt(*filled, 88, 72), 1, 1e-3);

    // Rounded: a 30-wide outline of the triangle inset by 60, round joins, covering its middle.
    const auto rounded = draw(3, 100, 100, 30, true);
    ASSERT_TRUE(rounded);
    // The inset leaves a box of 40: a triangle of radius 20 around (50, 50) with its top at 30 and
    // its base at 60. The line adds 15 on every side, so the figure runs from 15 to 75.
    EXPECT_NEAR(alphaAt(*rounded, 50, 4), 0, 1e-3) << "the rounded top starts at 15";
    EXPECT_NEAR(alphaAt(*rounded, 50, 17), 1, 1e-3);
    // The middle is only 10 from the nearest edges of the inner triangle, less than the half line
    // width of 15, so the stroke closes over it.
    EXPECT_NEAR(alphaAt(*rounded, 50, 50), 1, 1e-3);
    EXPECT_NEAR(alphaAt(*rounded, 88, 72), 0, 1e-3) << "the corner is rounded off";
    EXPECT_NEAR(alphaAt(*rounded, 50, 73), 1, 1e-3);
}

TEST_F(FigureImage, ACircleOfOddSizeIsCentredOnItsMiddlePixel) {
    // A line width far above the figure's size is how these tests ask for a plain fill.
    const auto circle = draw(1, 101, 101, 4000);
    ASSERT_TRUE(circle);
    // The box (0.5, 0.5, 100, 100): the middle pixel is 50 and the edges cut the outer pixels in half.
    EXPECT_NEAR(alphaAt(*circle, 50, 50), 1, 1e-3);
    for (auto [x, y] : {std::pair{50u, 0u}, {50u, 100u}, {0u, 50u}, {100u, 50u}})
        EXPECT_NEAR(alphaAt(*circle, x, y), 0.5, 0.08) << x << "," << y;
    for (std::uint32_t x = 0; x <= 100; x += 5) {
        // Pixels x and 100 - x mirror each other about pixel 50, so a box shifted by a fraction of
        // a pixel would make them differ.
        EXPECT_NEAR(alphaAt(*circle, x, 30), alphaAt(*circle, 100 - x, 30), 2e-3) << x;
        EXPECT_NEAR(alphaAt(*circle, 30, x), alphaAt(*circle, 30, 100 - x), 2e-3) << x;
    }
}

TEST_F(FigureImage, TheBackgroundTakesTheSceneSize) {
    // No source is set at this point, so this draw shows the fallback; it has to come before the
    // source is installed.
    const auto unsized = draw(0, 10, 6, 4000);
    ASSERT_TRUE(unsized);
    EXPECT_EQ(unsized->width, 10u) << "without a scene the size asked for";
    Resource::setSceneSizeSource([] { return std::optional<Resource::SceneSize>({64, 48}); });
    const auto background = draw(0, 10, 6, 4000);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->width, 64u);
    EXPECT_EQ(background->height, 48u);
    EXPECT_EQ(pixel(*background, 63, 47), (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(draw(2, 10, 6, 4000)->width, 10u) << "only the background";
}

TEST_F(FigureImage, NoImageForAnIndexOutsideTheListOrAnEmptySize) {
    const int count = static_cast<int>(builtinFigures().entries.size());
    // The index just past the end is the nearest wrong one; -1 and count + 5 lie further out on
    // either side.
    for (int index : {-1, count, count + 5}) {
        EXPECT_FALSE(Resource::createFigureImage(builtinFigures(), index, 10, 10, {1, 1, 1, 1}, 1, false)) << index;
        EXPECT_FALSE(Resource::createFigureMask(builtinFigures(), index, 10, 10)) << index;
    }
    // Each dimension is zero once while the other is valid, so either alone must prevent the
    // image.
    EXPECT_FALSE(draw(3, 0, 10, 1));
    EXPECT_FALSE(draw(3, 10, 0, 1));
}

TEST_F(FigureImage, TheStarMaskIsOpaqueInsideAndClearOutside) {
    auto mask = Resource::createFigureMask(builtinFigures(), 6, 100, 100);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->format, service->maskFormat);
    const auto pixels = mask->readImageBuffer();
    // The mask has one byte per pixel, addressed by row first, so row(5)[50] is x = 50, y = 5.
    EXPECT_EQ(pixels->row(50)[50], 255) << "centre";
    EXPECT_EQ(pixels->row(5)[50], 255) << "top point";
    EXPECT_EQ(pixels->row(30)[45], 255) << "inside, off the centre";
    EXPECT_EQ(pixels->row(3)[3], 0) << "corner";
    EXPECT_EQ(pixels->row(20)[20], 0) << "between two points";
    // The notch between the lower points ends about 0.382 * 50 = 19 below the centre, near y = 69,
    // so y = 95 is well outside the star.
    EXPECT_EQ(pixels->row(95)[50], 0) << "between the two lower points";
}

TEST_F(FigureImage, AnSvgEntryDrawsItsFileInTheColour) {
    TestSupport::TempDir folder;
    TestSupport::writeFile(folder.path() / "bar.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">)"
                                                      R"(<rect width="4" height="2" fill="red"/></svg>)");
    // Broken on purpose: the file still gets its entry in the list, and the failure only shows
    // when the figure is drawn.
    TestSupport::writeFile(folder.path() / "broken.svg", "<svg");
    FigureList list;
    Resource::fillFigureList(list, iconPaths(), folder.str());
    const int bar = list.choices.at("bar");
    auto image = Resource::createFigureImage(list, bar, 8, 8, {0, 0, 1, 1}, 1, true);
    ASSERT_TRUE(image);
    const auto pixels = image->readImageBuffer();
    // The file paints in red but the result is blue: its drawing gives the shape, the argument
    // gives the colour. Scaled from 4 to 8 units, the bar covers rows 0 to 3, so row 1 is filled
    // and row 6 stays transparent.
    EXPECT_EQ(pixel(*pixels, 4, 1), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(pixel(*pixels, 4, 6), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(Resource::createFigureImage(list, list.choices.at("broken"), 8, 8, {0, 0, 1, 1}, 1, false));
}

} // namespace
} // namespace MediaTest
