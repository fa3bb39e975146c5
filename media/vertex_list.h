#pragma once
// Lists of quads drawn in 3D through the object shaders of the built-in shader set: an object's
// image as a textured quad, or many textured or coloured quads that effects and scripts build.
// Every four vertices are one quad, corners in order around its edge. The caller binds the object
// constant block, the object's image (texture unit 0), the frame copy (unit 1) and, for sets 2
// and 3, the frame's helper images as storage images, then binds a set and draws.
#include "media/vertex_buffer_common.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Media {

// The vertex formats, as they lie in memory and in the GPU buffers.
struct XYZ_UV {
    float x, y, z;
    float u, v;
    float alpha;
    float spare; // never read by the shaders
};
struct XYZ_COL {
    float x, y, z;
    float r, g, b, a; // straight colour
};
struct XYZ_UV_NORM {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float alpha;
    float spare;
};
struct XYZ_COL_NORM {
    float x, y, z;
    float nx, ny, nz;
    float r, g, b, a;
};
static_assert(sizeof(XYZ_UV) == 28 && offsetof(XYZ_UV, u) == 12 && offsetof(XYZ_UV, alpha) == 20);
static_assert(sizeof(XYZ_COL) == 28 && offsetof(XYZ_COL, r) == 12 && offsetof(XYZ_COL, a) == 24);
static_assert(sizeof(XYZ_UV_NORM) == 40 && offsetof(XYZ_UV_NORM, nx) == 12 && offsetof(XYZ_UV_NORM, u) == 24 &&
              offsetof(XYZ_UV_NORM, alpha) == 32);
static_assert(sizeof(XYZ_COL_NORM) == 40 && offsetof(XYZ_COL_NORM, nx) == 12 && offsetof(XYZ_COL_NORM, r) == 24 &&
              offsetof(XYZ_COL_NORM, a) == 36);

// The vertices one draw sends: a 4-vertex strip for a single quad, otherwise a triangle list of
// six vertices per quad; 28-byte vertices for `draw`, 40-byte ones for `drawWithNormal`. No
// vertices when the list holds no whole quad.
struct VertexBatch {
    PrimitiveTopology topology = PrimitiveTopology::TriangleList;
    std::uint32_t stride = 0;
    std::uint32_t count = 0;
    std::vector<float> data; // count x stride bytes
};

class VertexList {
public:
    virtual ~VertexList() = default;
    // The quads without normals (shader sets 1 and 2).
    virtual void draw() = 0;
    // The quads with normals (shader set 3).
    virtual void drawWithNormal() = 0;
    // Set 1: no depth. Set 2: per-pixel depth and the transparency layer. Set 3: set 2 with normals.
    // Bind the storage images first: the program is chosen by their formats.
    virtual void bindShaderSet1() = 0;
    virtual void bindShaderSet2() = 0;
    virtual void bindShaderSet3() = 0;
    // A new, empty list of the same format.
    virtual std::shared_ptr<VertexList> createInstance() const = 0;
    virtual bool isEmpty() const = 0;
    // Appends the other list's vertices when it holds the same format (otherwise nothing): the
    // position (x, y, z, 1) times the matrix (16 floats, rows; row-vector convention) divided by
    // w, the normal turned the same way, the alpha multiplied by the factor.
    virtual void append(const VertexList& other, std::span<const float, 16> matrix, float alphaFactor) = 0;
};

template <typename T>
class VertexListTemplate : public VertexList {
public:
    std::vector<T> vertices;
    bool isEmpty() const override { return vertices.empty(); }
};

template <typename T>
class VertexListQuadTemplate : public VertexListTemplate<T> {
public:
    void draw() override;
    void drawWithNormal() override;
    void bindShaderSet1() override;
    void bindShaderSet2() override;
    void bindShaderSet3() override;
    void append(const VertexList& other, std::span<const float, 16> matrix, float alphaFactor) override;

    // What `draw` (withNormal false) or `drawWithNormal` sends. Lists without normals get a face
    // normal per quad, and quads whose two halves face apart are split along the other diagonal.
    VertexBatch drawVertices(bool withNormal) const;
};

extern template class VertexListQuadTemplate<XYZ_UV>;
extern template class VertexListQuadTemplate<XYZ_COL>;
extern template class VertexListQuadTemplate<XYZ_UV_NORM>;
extern template class VertexListQuadTemplate<XYZ_COL_NORM>;

class VertexListQuadPosUv : public VertexListQuadTemplate<XYZ_UV> {
public:
    std::shared_ptr<VertexList> createInstance() const override;
};

class VertexListQuadPosColor : public VertexListQuadTemplate<XYZ_COL> {
public:
    std::shared_ptr<VertexList> createInstance() const override;
};

class VertexListQuadPosUvNorm : public VertexListQuadTemplate<XYZ_UV_NORM> {
public:
    std::shared_ptr<VertexList> createInstance() const override;
};

class VertexListQuadPosColorNorm : public VertexListQuadTemplate<XYZ_COL_NORM> {
public:
    std::shared_ptr<VertexList> createInstance() const override;
};

// The one shared quad that draws an object's image when the object brings no list of its own.
class VertexListQuadPosUvCommon : public VertexListQuadPosUv {
public:
    // Fills the shared quad with a width x height rectangle centred on the origin (texture
    // corners (0, 0) to (1, 1), alpha 1) and returns it. Each call overwrites it; it lives for
    // the whole run.
    static std::shared_ptr<VertexListQuadPosUvCommon> getQuad(float width, float height);
    // A plain VertexListQuadPosUv.
    std::shared_ptr<VertexList> createInstance() const override;
};

} // namespace Media
