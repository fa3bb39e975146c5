// The arrangement filters: their item tables, the repeated picture on the GPU, and the pieces
// drawn as objects of their own through a recording output.
#include "effects/arrangement_filters.h"
#include "media/render_buffer.h"
#include "model/object.h"
#include "tests/effects/filter_fixture.h"
#include "tests/effects/filter_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Effect;
using BuiltinTest::describeItems;
using FilterTest::describeHeader;
using Lines = std::vector<std::string>;

class ArrangementFilters : public BuiltinTest::Registry {};

TEST_F(ArrangementFilters, HeadersAndItems) {
    TempDraw offscreen;
    // The whole header is compared as one string, so a change to the name, a number or the group
    // shows up in a single readable failure.
    EXPECT_EQ(describeHeader(offscreen), "オフスクリーン描画|3|1|1|");
    EXPECT_TRUE(offscreen.items.empty());

    ImageLoop loop;
    EXPECT_EQ(describeHeader(loop), "画像ループ|3|1|1|配置");
    EXPECT_EQ(describeItems(loop), (Lines{
                                       "横回数|1|1|1|100|1",
                                       "縦回数|1|1|1|100|1",
                                       "オフセットX|1|0|-10000|10000|0.001",
                                       "オフセットY|1|0|-10000|10000|0.001",
                                       "個別オブジェクト|2|0",
                                   }));

    ObjectDivide divide;
    EXPECT_EQ(describeHeader(divide), "オブジェクト分割|3|1|1|配置");
    EXPECT_EQ(describeItems(divide), (Lines{"横分割数|1|10|1|100|1", "縦分割数|1|10|1|100|1"}));
}

TEST_F(ArrangementFilters, EveryItemSurvivesASection) {
    TempDraw offscreen;
    ImageLoop loop;
    ObjectDivide divide;
    // The element type is spelled out because the three addresses have different types, and a bare
    // braced list could not deduce a common one.
    for (EffectBase* effect : std::initializer_list<EffectBase*>{&offscreen, &loop, &divide})
        FilterTest::expectRoundTrip(*effect);
}

using FilterTest::FloatImage;
using FilterTest::Rgba;
using MediaTest::matches;

// Repeats every 8 pixels across and every 4 down, so (9, 5) gives {0.125, 0.25, 0.5, 1}. The test
// images are not whole multiples of both periods: in a picture 10 wide, column 10 must wrap to red
// 0, while simply continuing the pattern would give 0.25.
Rgba pattern(int x, int y) { return {(x % 8) / 8.0f, (y % 4) / 4.0f, 0.5f, 1}; }

// Later filters see each piece: it records the index it was given and passes the image.
class IndexRecorder : public EffectBase {
public:
    IndexRecorder() {
        name = "recorder";
        role = EffectRole::Filter;
        media = EffectMedia::Video;
    }
    ImageHandle filterVideo(EffectContext& context, ImageHandle image) override {
        // The index is copied at the moment of the call, because the context is shared and the
        // filter under test changes extra[0] from piece to piece.
        indices.push_back(context.extra[0]);
        return image;
    }
    // One entry per call, in call order, so it shows the drawing order as well as the indices.
    std::vector<int> indices;
};

// What the output is given for every drawn piece.
struct Drawn {
    // Taken from extra[0] and extra[1] of the context while the piece is being drawn.
    int index, count;
    float x, y;
    std::uint32_t width, height;
    // Read back during the call: the output gets only a reference to the image, and the tests
    // compare the pixels after the filter has returned.
    FloatImage pixels;
};

class RecordingOutput : public EffectBase {
public:
    RecordingOutput() {
        name = "標準描画";
        role = EffectRole::Output;
        media = EffectMedia::Video;
    }
    void outputVideo(EffectContext& context, Media::RenderBuffer&, Media::ResourceBuffer& image) override {
        // The braces fill Drawn by position, so this order has to follow the order of its members.
        // The render buffer is left untouched; a piece counts as drawn once it is recorded here.
        drawn.push_back({context.extra[0], context.extra[1], context.transform.x, context.transform.y, image.width,
                         image.height, MediaTest::readImage(image)});
    }
    std::vector<Drawn> drawn;
};

class ArrangementRender : public FilterTest::GpuFilter {
protected:
    // An object of the filter, the recorder and the output, drawn as object 0 of 1.
    void chain(const std::shared_ptr<EffectBase>& filter) {
        // The tests then call filterVideo on the filter alone. Whatever reaches the recorder and
        // the output got there because the filter ran the rest of this list itself, which is why
        // the order filter, recorder, output matters.
        object = std::make_shared<Edit::Object>();
        object->effects = {filter, recorder, output};
        context.object = object;
        context.objectList = std::make_shared<ObjectList>(ObjectList{object});
        frame = std::make_unique<Media::RenderBuffer>();
        // The target is a raw pointer, so the fixture owns the frame and keeps it alive for the
        // calls that follow. A further chain call replaces the frame and the pointer together.
        context.transform.target = frame.get();
        // Index 0 of 1: the starting point from which the filter numbers its pieces.
        context.extra = {0, 1, 0};
    }
    std::shared_ptr<Edit::Object> object;
    // The recorder and the output live as long as one test, and chain does not clear them. A test
    // that counts pieces may therefore run only one chain before it looks at the lists.
    std::shared_ptr<IndexRecorder> recorder = std::make_shared<IndexRecorder>();
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    std::unique_ptr<Media::RenderBuffer> frame;
};

TEST_F(ArrangementRender, TheLoopRepeatsThePictureThroughTheWrapAndRollsByItsOffsets) {
    const FloatImage source(10, 6, pattern);
    struct Case {
        int nx, ny;
        // Fractions of the source size, not pixels: 0.5 on the width of 10 rolls the picture by 5
        // texels.
        double u, v;
    };
    // These cases need no chain call, since the combined picture is returned to the caller instead
    // of being drawn through the object.
    for (const Case& c : {Case{1, 1, 0, 0}, Case{3, 2, 0, 0}, Case{1, 1, 0.5, 0}, Case{2, 3, -0.3, 0.5}}) {
        auto loop = create<ImageLoop>("画像ループ");
        set(*loop, "横回数", c.nx);
        set(*loop, "縦回数", c.ny);
        set(*loop, "オフセットX", c.u);
        set(*loop, "オフセットY", c.v);
        auto image = source.upload();
        // Kept only to compare addresses; the handle itself is moved into the filter on the next
        // line.
        const auto* given = image.get();
        auto result = loop->filterVideo(context, std::move(image));
        ASSERT_TRUE(result);
        EXPECT_NE(result.get(), given) << "a new image";
        EXPECT_EQ(result->width, 10u * c.nx);
        EXPECT_EQ(result->height, 6u * c.ny);
        // Whole-texel offsets read texel centres; the others mix neighbours across the wrap.
        EXPECT_TRUE(matches(
            read(*result),
            [&](int x, int y) {
                // The +0.5 aims at the texel centre. With u = -0.3, output column 0 samples at 0.5
                // - 3 = -2.5, which wraps to 7.5, the centre of source column 7. Columns past 9
                // wrap the same way, which gives the repetition.
                return FilterTest::bilinear(source, x + 0.5 + c.u * 10, y + 0.5 + c.v * 6, FilterTest::Address::Wrap);
            },
            2e-3f))
            << c.nx << "x" << c.ny << " offset " << c.u << ", " << c.v;
    }
}

TEST_F(ArrangementRender, IndividualCellsAreDrawnAsObjectsAroundTheCentre) {
    const FloatImage source(100, 20, pattern);
    auto loop = create<ImageLoop>("画像ループ");
    set(*loop, "横回数", 3);
    set(*loop, "個別オブジェクト", 1);
    // Drawing the cells needs the object, its effect list and a target, so the chain has to be set
    // up before the filter runs.
    chain(loop);
    EXPECT_FALSE(loop->filterVideo(context, source.upload())) << "the cells were drawn already";
    ASSERT_EQ(output->drawn.size(), 3u);
    // Cells are spaced by the source width and centred as a group: (i - 1) x 100 for three
    // columns. The vertical count stays at its default of 1, so y is 0 throughout.
    const float xs[] = {-100, 0, 100};
    for (int i = 0; i < 3; ++i) {
        const auto& cell = output->drawn[static_cast<std::size_t>(i)];
        EXPECT_EQ(cell.index, i);
        EXPECT_EQ(cell.count, 3);
        EXPECT_EQ(cell.x, xs[i]);
        EXPECT_EQ(cell.y, 0);
        // A cell is the complete source picture, not a part of it.
        EXPECT_TRUE(matches(cell.pixels, [&](int x, int y) { return source.at(x, y); }));
    }
    EXPECT_EQ(recorder->indices, (std::vector<int>{0, 1, 2})) << "later filters see every copy";
    EXPECT_TRUE(context.keepPlacement);
}

TEST_F(ArrangementRender, DivisionCutsByIntegerBoundsAndKeepsEveryPieceInPlace) {
    const FloatImage source(100, 7, pattern);
    auto divide = create<ObjectDivide>("オブジェクト分割");
    set(*divide, "横分割数", 3);
    set(*divide, "縦分割数", 1);
    chain(divide);
    // A placement other than zero shows that the piece offsets are added to it and do not replace
    // it.
    context.transform.x = 5;
    EXPECT_FALSE(divide->filterVideo(context, source.upload()));
    ASSERT_EQ(output->drawn.size(), 3u);
    struct Piece {
        int x0;
        std::uint32_t width;
        float x;
    };
    // The cuts lie at i x 100 / 3 in integers: 0, 33, 66 and 100, so the last piece takes the
    // spare pixel. Each x is the piece's centre minus the picture's centre, plus 5: 16.5 - 50 =
    // -33.5, then 49.5 - 50 = -0.5, then 83 - 50 = 33.
    const Piece pieces[] = {{0, 33, 5 - 33.5f}, {33, 33, 5 - 0.5f}, {66, 34, 5 + 33}};
    for (int i = 0; i < 3; ++i) {
        const auto& piece = output->drawn[static_cast<std::size_t>(i)];
        const auto& expected = pieces[i];
        EXPECT_EQ(piece.width, expected.width) << i;
        EXPECT_EQ(piece.height, 7u);
        EXPECT_EQ(piece.x, expected.x) << i;
        EXPECT_EQ(piece.index, i);
        EXPECT_EQ(piece.count, 3);
        // Shifting by x0 compares the piece with its own part of the source, so a cut that is off
        // by one column fails even when the width is right.
        EXPECT_TRUE(matches(piece.pixels, [&](int x, int y) { return source.at(x + expected.x0, y); })) << i;
    }
    EXPECT_EQ(context.transform.x, 5) << "the filter's own placement stays";
    EXPECT_EQ(context.extra[0], 3) << "the index moved past the pieces";
    EXPECT_TRUE(context.keepPlacement);
}

TEST_F(ArrangementRender, PiecesWithoutAreaAreSkippedButKeepTheirIndices) {
    const FloatImage source(5, 1, pattern);
    auto divide = create<ObjectDivide>("オブジェクト分割");
    set(*divide, "横分割数", 10);
    set(*divide, "縦分割数", 1);
    chain(divide);
    EXPECT_FALSE(divide->filterVideo(context, source.upload()));
    std::vector<int> indices;
    for (const auto& piece : output->drawn) {
        EXPECT_EQ(piece.width, 1u);
        indices.push_back(piece.index);
    }
    // The cuts at i x 5 / 10 advance only on every second step: piece 0 spans 0 to 0 and is empty,
    // piece 1 spans 0 to 1, piece 2 spans 1 to 1. The even pieces have no width, yet they still
    // use up an index.
    EXPECT_EQ(indices, (std::vector<int>{1, 3, 5, 7, 9}));
}

TEST_F(ArrangementRender, ASecondOffScreenDrawingPassesThePicture) {
    auto offscreen = create<TempDraw>("オフスクリーン描画");
    context.offscreen = true;
    // The content is never read, since only the identity of the image matters, so a blank buffer
    // is enough.
    auto image = std::make_unique<Media::ResourceBuffer>(4, 4);
    auto* given = image.get();
    EXPECT_EQ(offscreen->filterVideo(context, std::move(image)).get(), given);
}

TEST_F(ArrangementRender, ALoopAboveTheLargestImageFails) {
    auto loop = create<ImageLoop>("画像ループ");
    set(*loop, "横回数", 100);
    // 100 copies of 200 pixels ask for a width of 20000. Only the base exception type is pinned,
    // not the message.
    EXPECT_THROW(loop->filterVideo(context, std::make_unique<Media::ResourceBuffer>(200, 4)), std::exception);
}

TEST_F(ArrangementRender, EveryPathHandsOnOrFreesItsImage) {
    const FloatImage source(12, 6, pattern);
    auto plain = create<ImageLoop>("画像ループ");
    set(*plain, "横回数", 2);
    // The upload stands inside the lambda, so the image is both created and given up within the
    // call that the helper runs.
    EXPECT_TRUE(FilterTest::leavesNoImage([&] { return plain->filterVideo(context, source.upload()); })) << "loop";

    auto tooLarge = create<ImageLoop>("画像ループ");
    set(*tooLarge, "横回数", 100);
    // This call ends in an exception, so the image handed in has to be released while the stack
    // unwinds.
    EXPECT_TRUE(FilterTest::leavesNoImage([&] {
        return tooLarge->filterVideo(context, std::make_unique<Media::ResourceBuffer>(200, 4));
    })) << "loop beyond the limit";

    auto cells = create<ImageLoop>("画像ループ");
    set(*cells, "横回数", 3);
    set(*cells, "個別オブジェクト", 1);
    chain(cells);
    EXPECT_TRUE(FilterTest::leavesNoImage([&] { return cells->filterVideo(context, source.upload()); }))
        << "individual cells";

    auto divide = create<ObjectDivide>("オブジェクト分割");
    set(*divide, "横分割数", 20);
    set(*divide, "縦分割数", 2);
    // Replaces the object and the frame set up for the cells, so the division runs through a list
    // of its own.
    chain(divide);
    // 12 columns cut into 20 leave 8 empty ones. With 2 rows, 24 pieces are drawn and 16 skipped,
    // so both branches are covered by one call.
    EXPECT_TRUE(FilterTest::leavesNoImage([&] { return divide->filterVideo(context, source.upload()); }))
        << "division with empty pieces";

    auto offscreen = create<TempDraw>("オフスクリーン描画");
    // Set last, because the flag stays on in the shared context and would also be seen by the
    // paths above.
    context.offscreen = true;
    EXPECT_TRUE(FilterTest::leavesNoImage([&] { return offscreen->filterVideo(context, source.upload()); }))
        << "second off-screen drawing";
}

} // namespace
