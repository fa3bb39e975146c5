// Vertex lists on the CPU side: what a draw sends (strip or list, corner order, face normals), the
// shared quad, new instances and appending under a matrix.
#include "media/vertex_list.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace MediaTest {
namespace {

using Media::PrimitiveTopology;
using Media::XYZ_COL;
using Media::XYZ_UV;
using Media::XYZ_UV_NORM;

// Vertex i of a list of unit squares side by side, recognisable by its u (its index in the list).
XYZ_UV cornerVertex(int i) {
    // Corners run around the square: 0 at (0,0), 1 at (1,0), 2 at (1,1), 3 at (0,1), and each
    // further square starts 2 to the right. Vertex 6 is corner 2 of the second square, so it lies
    // at x = 2 + 1 = 3, y = 1.
    int corner = i % 4;
    float x = static_cast<float>(i / 4) * 2.0f + (corner == 1 || corner == 2 ? 1.0f : 0.0f);
    float y = corner >= 2 ? 1.0f : 0.0f;
    // The 0.75 is the alpha that the append tests below expect to find scaled to 0.375.
    return {x, y, 0.5f, static_cast<float>(i), 0.25f, 0.75f, 0.0f};
}

// The count need not be a multiple of four; the table below also asks for 6, 3 and 0 to see what
// becomes of an incomplete quad.
Media::VertexListQuadPosUv uvList(int count) {
    Media::VertexListQuadPosUv list;
    for (int i = 0; i < count; ++i) {
        list.vertices.push_back(cornerVertex(i));
    }
    return list;
}

// Which list vertex each sent vertex came from (its u, float 3 of a 28-byte vertex, 6 of a 40-byte one).
std::vector<int> sentCorners(const Media::VertexBatch& batch) {
    std::size_t floats = batch.stride / 4;
    // The 40-byte vertex carries its three normal floats between position and u, which moves u
    // from 3 to 6. Any stride other than 28 is read as the 40-byte layout.
    std::size_t u = batch.stride == 28 ? 3 : 6;
    std::vector<int> corners;
    for (std::size_t i = 0; i < batch.count; ++i) {
        // Small whole numbers are exact in a float, so the cast gives back the very index that was
        // stored.
        corners.push_back(static_cast<int>(batch.data[i * floats + u]));
    }
    return corners;
}

// The length of corners is also the expected vertex count, so an empty list means that nothing may
// be drawn.
struct BatchCase {
    const char* name;
    int vertices;
    bool withNormal;
    PrimitiveTopology topology;
    std::vector<int> corners;
};

class DrawVertices : public ::testing::TestWithParam<BatchCase> {};

TEST_P(DrawVertices, StripForOneQuadListOfWholeQuadsOtherwise) {
    const BatchCase& c = GetParam();
    Media::VertexBatch batch = uvList(c.vertices).drawVertices(c.withNormal);
    EXPECT_EQ(batch.count, c.corners.size());
    // The stride is in bytes and data holds floats, hence the division by 4: twelve vertices of 28
    // bytes are 84 floats.
    EXPECT_EQ(batch.data.size(), batch.count * batch.stride / 4);
    // An empty batch is held to its count and data size alone; its stride and topology are left
    // open, so the topology in those table rows is not compared.
    if (batch.count == 0) {
        return;
    }
    EXPECT_EQ(batch.stride, c.withNormal ? 40u : 28u);
    EXPECT_EQ(batch.topology, c.topology);
    EXPECT_EQ(sentCorners(batch), c.corners);
}

// Strip 0 1 3 2 and list 0 1 3, 3 1 2 cover the same two triangles, which meet along 1-3. Six
// vertices hold just one whole quad yet go as a list, so the strip depends on there being exactly
// four vertices, not on one quad being left. In the lists of eight, the second quad repeats the
// first one's order with 4 added.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawVertices,
    ::testing::Values(
        BatchCase{"FourAsStrip", 4, false, PrimitiveTopology::TriangleStrip, {0, 1, 3, 2}},
        BatchCase{
            "EightAsTwelveVertexList", 8, false, PrimitiveTopology::TriangleList, {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}},
        BatchCase{"SixAsOneQuadLastTwoIgnored", 6, false, PrimitiveTopology::TriangleList, {0, 1, 3, 3, 1, 2}},
        BatchCase{"ThreeDrawNothing", 3, false, PrimitiveTopology::TriangleList, {}},
        BatchCase{"EmptyDrawsNothing", 0, false, PrimitiveTopology::TriangleList, {}},
        BatchCase{"FourWithNormalAsStrip", 4, true, PrimitiveTopology::TriangleStrip, {0, 1, 3, 2}},
        BatchCase{
            "EightWithNormalAsList", 8, true, PrimitiveTopology::TriangleList, {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VertexList, SentVerticesKeepPositionAndTrailingFloats) {
    Media::VertexListQuadPosUvNorm list;
    for (int i = 0; i < 4; ++i) {
        // All four positions lie on one line, where a normal worked out from the corners would be
        // zero. Finding -1 in the sent vertex therefore shows that the stored normal was used.
        list.vertices.push_back({1.0f + i, 2.0f, 3.0f, 0.0f, 0.0f, -1.0f, 0.5f, 0.25f, 0.75f, 9.0f});
    }
    // Without normals the 40-byte vertex becomes position and its last four floats.
    Media::VertexBatch plain = list.drawVertices(false);
    // Stops the test here on another stride, because the comparison below reads exactly seven
    // floats as one vertex.
    ASSERT_EQ(plain.stride, 28u);
    EXPECT_EQ(std::vector<float>(plain.data.begin(), plain.data.begin() + 7),
              (std::vector<float>{1, 2, 3, 0.5f, 0.25f, 0.75f, 9}));
    // With normals it goes as it is.
    Media::VertexBatch normal = list.drawVertices(true);
    EXPECT_EQ(std::vector<float>(normal.data.begin(), normal.data.begin() + 10),
              (std::vector<float>{1, 2, 3, 0, 0, -1, 0.5f, 0.25f, 0.75f, 9}));
}

// The normals and corner order that drawWithNormal gives a list without normals.
struct FaceCase {
    const char* name;
    std::array<std::array<float, 2>, 4> corners; // x, y in the plane z = 0
    // Expected on every vertex of the quad, as the two halves share one normal.
    std::array<float, 3> normal;
    std::vector<int> stripOrder;
    // Covers the first quad only, six vertices, although the list that is drawn holds two quads.
    std::vector<int> listOrder;
};

class FaceNormals : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceNormals, NormalFromBothHalvesAndTheSplitDiagonal) {
    const FaceCase& c = GetParam();
    Media::VertexListQuadPosColor list;
    for (int i = 0; i < 4; ++i) {
        // The index travels in the first colour float, since this format has no u.
        list.vertices.push_back({c.corners[i][0], c.corners[i][1], 0.0f, static_cast<float>(i), 0, 0, 1});
    }
    for (bool single : {true, false}) {
        Media::VertexListQuadPosColor drawn = list;
        if (!single) {
            // A second copy of the quad makes eight vertices and so forces the list form. The
            // range comes from the untouched list because a vector must not insert a range of its
            // own elements.
            drawn.vertices.insert(drawn.vertices.end(), list.vertices.begin(), list.vertices.end());
        }
        Media::VertexBatch batch = drawn.drawVertices(true);
        const std::vector<int>& order = single ? c.stripOrder : c.listOrder;
        // At least, not equal: the list form sends twelve vertices and six are compared. It has to
        // stop the test on failure, or the loop would read past the data.
        ASSERT_GE(batch.count, order.size());
        for (std::size_t v = 0; v < order.size(); ++v) {
            const float* vertex = batch.data.data() + v * 10;
            // Float 6 is the first one after three of position and three of normal, here the
            // index.
            EXPECT_EQ(static_cast<int>(vertex[6]), order[v]) << (single ? "strip" : "list") << " vertex " << v;
            EXPECT_FLOAT_EQ(vertex[3], c.normal[0]);
            EXPECT_FLOAT_EQ(vertex[4], c.normal[1]);
            EXPECT_FLOAT_EQ(vertex[5], c.normal[2]);
        }
    }
}

// The flat square has edges 0-1 along +x and 0-3 along +y, whose right-handed cross product points
// to +z, while the expected normal is -z. Swapping the factors or the winding flips the sign,
// which the second case pins down.
INSTANTIATE_TEST_SUITE_P(
    Table, FaceNormals,
    ::testing::Values(FaceCase{"FlatSquareFacesMinusZ",
                               {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
                               {0, 0, -1},
                               {0, 1, 3, 2},
                               {0, 1, 3, 3, 1, 2}},
                      FaceCase{"OtherWindingFacesPlusZ",
                               {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}},
                               {0, 0, 1},
                               {0, 1, 3, 2},
                               {0, 1, 3, 3, 1, 2}},
                      // Corners 2 and 3 swapped: the halves face apart, so the quad is split along 0-2 and
                      // the two half normals cancel.
                      FaceCase{"BowTieSplitsAlongTheOtherDiagonal",
                               {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}},
                               {0, 0, 0},
                               {1, 2, 0, 3},
                               {1, 2, 0, 0, 2, 3}},
                      // Every corner on one line: no area, no normal.
                      FaceCase{"DegenerateQuadHasZeroNormal",
                               {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
                               {0, 0, 0},
                               {0, 1, 3, 2},
                               {0, 1, 3, 3, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VertexList, SharedQuadIsCentredAndOverwrittenByEachCall) {
    auto first = Media::VertexListQuadPosUvCommon::getQuad(100, 50);
    auto second = Media::VertexListQuadPosUvCommon::getQuad(20, 10);
    // Compares the pointers, not the contents: whoever still holds the quad from an earlier call
    // sees the size of the latest one.
    EXPECT_EQ(first, second); // one shared list
    ASSERT_EQ(second->vertices.size(), 4u);
    // The 20 x 10 quad reaches from -10 to 10 and from -5 to 5; corners left over from the first
    // call would be at 50 and 25. Texture coordinates run from 0 to 1 with v growing along y, and
    // alpha is 1.
    const std::array<std::array<float, 7>, 4> expected = {{
        {-10, -5, 0, 0, 0, 1, 0},
        {10, -5, 0, 1, 0, 1, 0},
        {10, 5, 0, 1, 1, 1, 0},
        {-10, 5, 0, 0, 1, 1, 0},
    }};
    for (int i = 0; i < 4; ++i) {
        const XYZ_UV& v = second->vertices[i];
        EXPECT_EQ((std::array<float, 7>{v.x, v.y, v.z, v.u, v.v, v.alpha, v.spare}), expected[i]) << "corner " << i;
    }
}

TEST(VertexList, NewInstancesAreEmptyListsOfTheSameFormat) {
    auto shared = Media::VertexListQuadPosUvCommon::getQuad(4, 4);
    auto made = shared->createInstance();
    // The quad it was made from holds four vertices, so this shows that the contents are not
    // carried over.
    EXPECT_TRUE(made->isEmpty());
    // The shared quad makes a plain list, not a second shared one.
    EXPECT_NE(dynamic_cast<Media::VertexListQuadPosUv*>(made.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Media::VertexListQuadPosUvCommon*>(made.get()), nullptr);
    EXPECT_NE(dynamic_cast<Media::VertexListQuadPosColor*>(Media::VertexListQuadPosColor().createInstance().get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Media::VertexListQuadPosUvNorm*>(Media::VertexListQuadPosUvNorm().createInstance().get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<Media::VertexListQuadPosColorNorm*>(Media::VertexListQuadPosColorNorm().createInstance().get()),
        nullptr);
}

constexpr std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A mismatch of formats leaves the target as it was, in both directions, without the vertices
// being converted.
TEST(VertexListAppend, AnotherFormatAddsNothing) {
    Media::VertexListQuadPosUv target = uvList(4);
    Media::VertexListQuadPosColor colours;
    colours.vertices.assign(4, XYZ_COL{0, 0, 0, 1, 1, 1, 1});
    target.append(colours, identity, 1.0f);
    EXPECT_EQ(target.vertices.size(), 4u);
    Media::VertexListQuadPosUvNorm withNormals;
    withNormals.append(target, identity, 1.0f); // same content, other format
    EXPECT_TRUE(withNormals.isEmpty());
}

TEST(VertexListAppend, AlphaFactorScalesTheAppendedCopyOnly) {
    Media::VertexListQuadPosUv source = uvList(4);
    Media::VertexListQuadPosUv target;
    target.append(source, identity, 0.5f);
    ASSERT_EQ(target.vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // 0.75 x 0.5 = 0.375.
        EXPECT_FLOAT_EQ(target.vertices[i].alpha, 0.375f);
        EXPECT_FLOAT_EQ(source.vertices[i].alpha, 0.75f);
        EXPECT_FLOAT_EQ(target.vertices[i].u, source.vertices[i].u); // copied as it is
    }
    Media::VertexListQuadPosColor colours;
    colours.vertices.assign(4, XYZ_COL{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f});
    Media::VertexListQuadPosColor colourTarget;
    colourTarget.append(colours, identity, 0.5f);
    // Only alpha is scaled, 0.8 x 0.5 = 0.4; the colour floats are not multiplied along with it.
    EXPECT_FLOAT_EQ(colourTarget.vertices[0].a, 0.4f);
    EXPECT_FLOAT_EQ(colourTarget.vertices[0].r, 0.2f);
}

TEST(VertexListAppend, RowVectorMatrixThenDivisionByW) {
    // p x M with M = scale 2, translate (10, 20, 30) in the last row, and w = 1 + z.
    const std::array<float, 16> matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 1, 10, 20, 30, 1};
    // The point is chosen so that mistakes show: without the division x would stay 12, and with
    // the matrix applied to a column vector w would be 10 + 40 + 90 + 1 = 141 instead of 4.
    Media::VertexListQuadPosUv source;
    source.vertices.assign(4, XYZ_UV{1, 2, 3, 0.5f, 0.5f, 1, 0});
    Media::VertexListQuadPosUv target;
    target.append(source, matrix, 1.0f);
    // (1, 2, 3, 1) x M = (12, 24, 36, 4), divided by 4.
    EXPECT_FLOAT_EQ(target.vertices[0].x, 3.0f);
    EXPECT_FLOAT_EQ(target.vertices[0].y, 6.0f);
    EXPECT_FLOAT_EQ(target.vertices[0].z, 9.0f);
}

TEST(VertexListAppend, NormalIsTheTransformedTipMinusTheTransformedPosition) {
    // A quarter turn about z (x -> y, y -> -x) and a translation: the normal turns and does not move.
    const std::array<float, 16> matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    Media::VertexListQuadPosUvNorm source;
    // Position (1, 0, 0) goes to (5, 7, 7) and the tip (3, 0, 0) to (5, 9, 7); their difference is
    // (0, 2, 0). Sending the normal through the matrix as a point would add the translation to it.
    source.vertices.assign(4, XYZ_UV_NORM{1, 0, 0, 2, 0, 0, 0, 0, 1, 0});
    Media::VertexListQuadPosUvNorm target;
    target.append(source, matrix, 1.0f);
    const XYZ_UV_NORM& v = target.vertices[0];
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    EXPECT_FLOAT_EQ(v.y, 7.0f);
    EXPECT_FLOAT_EQ(v.z, 7.0f);
    // Not normalised: the length 2 stays.
    EXPECT_FLOAT_EQ(v.nx, 0.0f);
    EXPECT_FLOAT_EQ(v.ny, 2.0f);
    EXPECT_FLOAT_EQ(v.nz, 0.0f);
}

TEST(VertexListAppend, AppendingAListToItselfDoublesIt) {
    Media::VertexListQuadPosUv list = uvList(8);
    // Source and target are the same vector here, which grows while it is read. The append must
    // take the old count and must not rely on references into storage that may be reallocated.
    list.append(list, identity, 0.5f);
    ASSERT_EQ(list.vertices.size(), 16u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(list.vertices[8 + i].u, static_cast<float>(i));
        EXPECT_FLOAT_EQ(list.vertices[8 + i].alpha, 0.375f);
        // The first eight keep their alpha, so the factor reaches the copies alone even when both
        // halves share one list.
        EXPECT_FLOAT_EQ(list.vertices[i].alpha, 0.75f);
    }
}

} // namespace
} // namespace MediaTest
