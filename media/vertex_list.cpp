#include "media/vertex_list.h"

#include "media/direct3d_instance.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Media {
namespace {

using Vector3 = std::array<float, 3>;

Vector3 subtract(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Corner orders of one quad: the strip and the list, along the diagonal 1-3 or along 0-2.
constexpr std::array<int, 4> stripOrder{0, 1, 3, 2};
constexpr std::array<int, 4> otherStripOrder{1, 2, 0, 3};
constexpr std::array<int, 6> listOrder{0, 1, 3, 3, 1, 2};
constexpr std::array<int, 6> otherListOrder{1, 2, 0, 0, 2, 3};

template <typename T>
constexpr bool hasNormal = sizeof(T) == 40;
template <typename T>
constexpr bool isTextured = std::is_same_v<T, XYZ_UV> || std::is_same_v<T, XYZ_UV_NORM>;

// A vertex as its floats: position, [normal,] then the four trailing floats (texture coordinate,
// alpha and spare, or the colour).
template <typename T>
std::array<float, sizeof(T) / 4> floatsOf(const T& vertex) {
    std::array<float, sizeof(T) / 4> floats;
    std::memcpy(floats.data(), &vertex, sizeof(T));
    return floats;
}

template <typename T>
Vector3 positionOf(const T& vertex) {
    return {vertex.x, vertex.y, vertex.z};
}

// The vertex's alpha, or its colour's.
template <typename T>
float& alphaOf(T& vertex) {
    if constexpr (isTextured<T>) {
        return vertex.alpha;
    } else {
        return vertex.a;
    }
}

// The 28-byte form of a vertex (the normal dropped) or the 40-byte form with the given normal.
template <typename T>
void appendPlain(std::vector<float>& out, const T& vertex) {
    auto floats = floatsOf(vertex);
    out.insert(out.end(), floats.begin(), floats.begin() + 3);
    out.insert(out.end(), floats.end() - 4, floats.end());
}

template <typename T>
void appendWithNormal(std::vector<float>& out, const T& vertex, const Vector3& normal) {
    auto floats = floatsOf(vertex);
    out.insert(out.end(), floats.begin(), floats.begin() + 3);
    out.insert(out.end(), normal.begin(), normal.end());
    out.insert(out.end(), floats.end() - 4, floats.end());
}

// The face normal of a quad and whether its halves face apart (split it along 0-2 then).
struct Face {
    Vector3 normal{};
    bool otherDiagonal = false;
};

template <typename T>
Face faceOf(const T* corners) {
    Vector3 p0 = positionOf(corners[0]), p1 = positionOf(corners[1]), p2 = positionOf(corners[2]),
            p3 = positionOf(corners[3]);
    Vector3 a = cross(subtract(p3, p0), subtract(p1, p0));
    Vector3 b = cross(subtract(p2, p3), subtract(p1, p3));
    Vector3 sum{a[0] + b[0], a[1] + b[1], a[2] + b[2]};
    float length = std::sqrt(dot(sum, sum));
    Face face;
    if (length > 0.0f) {
        face.normal = {sum[0] / length, sum[1] / length, sum[2] / length};
    }
    face.otherDiagonal = dot(a, b) < 0.0f;
    return face;
}

std::array<float, 4> transform(const std::array<float, 4>& point, std::span<const float, 16> m) {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        out[c] = point[0] * m[c] + point[1] * m[4 + c] + point[2] * m[8 + c] + point[3] * m[12 + c];
    }
    return out;
}

Vector3 transformPoint(const Vector3& point, std::span<const float, 16> m) {
    std::array<float, 4> out = transform({point[0], point[1], point[2], 1.0f}, m);
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// The vertex and pixel shader of sets 1 to 3, for textured and for coloured lists.
using ShaderPair = std::array<std::size_t, 2>;
constexpr std::array<ShaderPair, 3> texturedSets = {{{Shader::VertexTextured, Shader::ObjectTextured},
                                                     {Shader::VertexTexturedDepth, Shader::ObjectTexturedDepth},
                                                     {Shader::VertexTexturedNormal, Shader::ObjectTexturedNormal}}};
constexpr std::array<ShaderPair, 3> colorSets = {{{Shader::VertexColor, Shader::ObjectColor},
                                                  {Shader::VertexColorDepth, Shader::ObjectColorDepth},
                                                  {Shader::VertexColorNormal, Shader::ObjectColorNormal}}};

// Each shader binds only when the bind cache holds another.
template <typename T>
void bindObjectShaders(std::size_t set) {
    const ShaderPair& pair = isTextured<T> ? texturedSets[set] : colorSets[set];
    Shader::BuiltinShaderSet& shaders = DrawResources::get().shaders;
    auto lock = Direct3DService::get().lock();
    shaders.objectVertex(pair[0]).bind();
    shaders.objectPixel(pair[1]).bind();
}

void submit(const VertexBatch& batch) {
    if (batch.count == 0) {
        return; // no whole quad
    }
    Direct3DService& service = Direct3DService::get();
    auto lock = service.lock();
    Shader::BuiltinShaderSet& shaders = DrawResources::get().shaders;
    // The textured object shaders sample the object's image with the sampler at slot 0.
    service.bindSamplerOnUnit(0, 0);
    if (batch.topology == PrimitiveTopology::TriangleStrip) {
        VertexBufferCommon& quad = batch.stride == 28 ? shaders.objectQuad : shaders.objectNormalQuad;
        std::memcpy(quad.vertices.data(), batch.data.data(), quad.vertices.size());
        quad.refresh();
        service.drawVertexBuffer(quad);
        return;
    }
    VertexBufferCommon list;
    list.create(batch.data.data(), batch.stride, batch.count, PrimitiveTopology::TriangleList);
    const PixelShader* pixelShader = service.currentPixelShader;
    if (shaders.orderedObjects() || !pixelShader || !pixelShader->writesImages()) {
        service.drawVertexBuffer(list);
        return;
    }
    // The depth and transparency shaders read and write their pixel's helper images; without
    // fragment interlock only separate draws with a barrier between keep overlapping quads in
    // order (the two halves of one quad do not overlap).
    glBindVertexBuffer(0, list.buffer.get(), 0, static_cast<GLsizei>(batch.stride));
    for (std::uint32_t first = 0; first < batch.count; first += 6) {
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), 6);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    }
}

} // namespace

template <typename T>
VertexBatch VertexListQuadTemplate<T>::drawVertices(bool withNormal) const {
    const std::vector<T>& source = this->vertices;
    std::size_t quads = source.size() / 4;
    VertexBatch batch;
    if (quads == 0) {
        return batch;
    }
    bool single = source.size() == 4;
    batch.topology = single ? PrimitiveTopology::TriangleStrip : PrimitiveTopology::TriangleList;
    batch.stride = withNormal ? 40 : 28;
    batch.count = static_cast<std::uint32_t>(single ? 4 : quads * 6);
    batch.data.reserve(static_cast<std::size_t>(batch.count) * batch.stride / 4);
    for (std::size_t q = 0; q < quads; ++q) {
        const T* corners = source.data() + q * 4;
        if (!withNormal) {
            for (int corner : single ? std::span<const int>(stripOrder) : std::span<const int>(listOrder)) {
                appendPlain(batch.data, corners[corner]);
            }
        } else if constexpr (hasNormal<T>) {
            for (int corner : single ? std::span<const int>(stripOrder) : std::span<const int>(listOrder)) {
                auto floats = floatsOf(corners[corner]);
                batch.data.insert(batch.data.end(), floats.begin(), floats.end());
            }
        } else {
            Face face = faceOf(corners);
            std::span<const int> order = single
                                             ? std::span<const int>(face.otherDiagonal ? otherStripOrder : stripOrder)
                                             : std::span<const int>(face.otherDiagonal ? otherListOrder : listOrder);
            for (int corner : order) {
                appendWithNormal(batch.data, corners[corner], face.normal);
            }
        }
    }
    return batch;
}

template <typename T>
void VertexListQuadTemplate<T>::draw() {
    submit(drawVertices(false));
}

template <typename T>
void VertexListQuadTemplate<T>::drawWithNormal() {
    submit(drawVertices(true));
}

template <typename T>
void VertexListQuadTemplate<T>::bindShaderSet1() {
    bindObjectShaders<T>(0);
}

template <typename T>
void VertexListQuadTemplate<T>::bindShaderSet2() {
    bindObjectShaders<T>(1);
}

template <typename T>
void VertexListQuadTemplate<T>::bindShaderSet3() {
    bindObjectShaders<T>(2);
}

template <typename T>
void VertexListQuadTemplate<T>::append(const VertexList& other, std::span<const float, 16> matrix, float alphaFactor) {
    const auto* same = dynamic_cast<const VertexListTemplate<T>*>(&other);
    if (!same) {
        return;
    }
    // Read by index: the other list may be this one, and the reserve keeps its storage in place.
    // The room grows by at least half again: a list built one quad at a time (the particles' ten
    // thousand) would otherwise be copied whole for every quad.
    const std::vector<T>& source = same->vertices;
    std::size_t count = source.size();
    const std::size_t needed = this->vertices.size() + count;
    if (needed > this->vertices.capacity())
        this->vertices.reserve(std::max(needed, this->vertices.capacity() + this->vertices.capacity() / 2));
    for (std::size_t i = 0; i < count; ++i) {
        T vertex = source[i];
        Vector3 position = transformPoint(positionOf(vertex), matrix);
        if constexpr (hasNormal<T>) {
            Vector3 tip = transformPoint({vertex.x + vertex.nx, vertex.y + vertex.ny, vertex.z + vertex.nz}, matrix);
            Vector3 normal = subtract(tip, position);
            vertex.nx = normal[0];
            vertex.ny = normal[1];
            vertex.nz = normal[2];
        }
        vertex.x = position[0];
        vertex.y = position[1];
        vertex.z = position[2];
        alphaOf(vertex) *= alphaFactor;
        this->vertices.push_back(vertex);
    }
}

template class VertexListQuadTemplate<XYZ_UV>;
template class VertexListQuadTemplate<XYZ_COL>;
template class VertexListQuadTemplate<XYZ_UV_NORM>;
template class VertexListQuadTemplate<XYZ_COL_NORM>;

std::shared_ptr<VertexList> VertexListQuadPosUv::createInstance() const {
    return std::make_shared<VertexListQuadPosUv>();
}
std::shared_ptr<VertexList> VertexListQuadPosColor::createInstance() const {
    return std::make_shared<VertexListQuadPosColor>();
}
std::shared_ptr<VertexList> VertexListQuadPosUvNorm::createInstance() const {
    return std::make_shared<VertexListQuadPosUvNorm>();
}
std::shared_ptr<VertexList> VertexListQuadPosColorNorm::createInstance() const {
    return std::make_shared<VertexListQuadPosColorNorm>();
}
std::shared_ptr<VertexList> VertexListQuadPosUvCommon::createInstance() const {
    return std::make_shared<VertexListQuadPosUv>();
}

namespace {

// Made at program start and kept for the whole run.
const std::shared_ptr<VertexListQuadPosUvCommon> sharedQuad = [] {
    auto quad = std::make_shared<VertexListQuadPosUvCommon>();
    quad->vertices.resize(4);
    return quad;
}();

} // namespace

std::shared_ptr<VertexListQuadPosUvCommon> VertexListQuadPosUvCommon::getQuad(float width, float height) {
    float w = width * 0.5f;
    float h = height * 0.5f;
    sharedQuad->vertices.assign({
        {-w, -h, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {w, -h, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {w, h, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
        {-w, h, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    });
    return sharedQuad;
}

} // namespace Media
